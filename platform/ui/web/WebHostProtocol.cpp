#include "platform/ui/web/WebHostProtocol.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace platform::webhost {

namespace {

constexpr QDataStream::Version kVersion = QDataStream::Qt_6_0;

}  // namespace

QByteArray frame(const Message& message)
{
    QByteArray bytes(4, '\0');
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        stream.setVersion(kVersion);
        stream << message;
    }
    qToBigEndian(quint32(bytes.size() - 4), bytes.data());
    return bytes;
}

std::optional<Message> Reader::next()
{
    if (m_broken || m_buffer.size() - m_offset < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length > kMaxFrameBytes) {
        m_broken = true;
        return std::nullopt;
    }
    if (m_buffer.size() - m_offset - 4 < qsizetype(length))
        return std::nullopt;
    const QByteArray body = m_buffer.mid(m_offset + 4, length);
    m_offset += 4 + qsizetype(length);
    // Consumed bytes go once they are most of the buffer, not at every message.
    if (m_offset > 4096 && m_offset * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    QDataStream stream(body);
    stream.setVersion(kVersion);
    Message message;
    stream >> message;
    if (stream.status() != QDataStream::Ok || !stream.atEnd()) {
        m_broken = true;
        return std::nullopt;
    }
    return message;
}

}  // namespace platform::webhost
