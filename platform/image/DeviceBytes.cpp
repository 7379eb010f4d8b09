/*
 * Hands out a device's bytes through one 64 KiB window: those from m_at up to m_end are read but
 * not yet given, and fill() runs only once the two meet, since it overwrites the window.
 */
#include "platform/image/DeviceBytes.h"

#include <QIODevice>

#include <cstring>

namespace platform {

namespace {

constexpr size_t kChunk = 64 * 1024;

}  // namespace

DeviceBytes::DeviceBytes(QIODevice& device) : m_device(device) {}

bool DeviceBytes::fill()
{
    if (m_buffer.empty())
        m_buffer.resize(kChunk);
    const qint64 got = m_device.read(reinterpret_cast<char*>(m_buffer.data()), qint64(m_buffer.size()));
    m_at = 0;
    m_end = got > 0 ? size_t(got) : 0;
    return m_end > 0;
}

int DeviceBytes::next()
{
    if (m_at == m_end && !fill())
        return -1;
    return m_buffer[m_at++];
}

qint64 DeviceBytes::remaining() const
{
    // The device already stands past the window, so the window's unread bytes are added back. With
    // 100000 bytes and one next() done: 100000 - 65536 + 65535 = 99999.
    return m_device.size() - m_device.pos() + qint64(m_end - m_at);
}

bool DeviceBytes::read(uchar* to, qint64 count)
{
    while (count > 0) {
        if (m_at == m_end) {
            // A long read goes straight from the device.
            if (count >= qint64(kChunk)) {
                // Only with the window empty, or bytes would come out of order.
                const qint64 got = m_device.read(reinterpret_cast<char*>(to), count);
                if (got <= 0)
                    return false;
                to += got;
                count -= got;
                continue;
            }
            if (!fill())
                return false;
        }
        const size_t n = std::min(size_t(count), m_end - m_at);
        std::memcpy(to, m_buffer.data() + m_at, n);
        m_at += n;
        to += n;
        count -= qint64(n);
    }
    return true;
}

}  // namespace platform
