#include "platform/image/ScaledPnm.h"

#include "platform/image/DeviceBytes.h"
#include "platform/image/ScaledRows.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <limits>
#include <vector>

namespace platform {

namespace {

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(int c)
{
    return c >= '0' && c <= '9';
}

// The next character that is no space and no comment's, or -1 at the end.
int nextToken(DeviceBytes& bytes)
{
    for (;;) {
        int c = bytes.next();
        if (c == '#') {
            while (c >= 0 && c != '\n' && c != '\r')
                c = bytes.next();
        }
        if (c < 0 || !isSpace(c))
            return c;
    }
}

// A decimal number starting at the next token, the character after it taken too: it
// must end the number (a space, a comment's start, or the end when that is allowed).
// Values above most count as most + 1; false when it is no number.
bool number(DeviceBytes& bytes, qint64 most, bool endAllowed, qint64* value)
{
    int c = nextToken(bytes);
    if (!isDigit(c))
        return false;
    qint64 v = 0;
    for (; isDigit(c); c = bytes.next())
        v = std::min(v * 10 + (c - '0'), most + 1);
    if (c == '#') {
        while (c >= 0 && c != '\n' && c != '\r')
            c = bytes.next();
        if (c < 0 && !endAllowed)
            return false;
    } else if (!(isSpace(c) || (c < 0 && endAllowed))) {
        return false;
    }
    *value = v;
    return true;
}

bool readRows(DeviceBytes& bytes, int type, int width, int height, int maxValue, ScaledRows* boxes,
              const std::atomic<bool>* stop)
{
    const bool plain = type <= 3;
    const int kind = plain ? type : type - 3;
    const int channels = kind == 3 ? 3 : 1;
    const qint64 bytesPerSample = maxValue > 255 ? 2 : 1;
    // What a row takes at the least: binary rows have their size, plain text a
    // character a sample.
    const qint64 rowBytes =
        kind == 1 ? (plain ? width : (qint64(width) + 7) / 8) : qint64(width) * channels * (plain ? 1 : bytesPerSample);
    if (height > bytes.remaining() / rowBytes)
        return false;
    // Every value a sample can hold is widened through one table; those above the
    // largest count as it.
    const size_t values = bytesPerSample == 2 ? 65537 : 257;
    const qint64 sampleCount = qint64(width) * channels;
    const qint64 rgbaBytes = qint64(width) * 4;
    const qint64 held = (plain ? 0 : rowBytes) + sampleCount + rgbaBytes + qint64(values);
    if (!boxes->begin(width, height, false, ScaledRows::Order::InOrder, held))
        return false;
    std::vector<uchar> widened(values, 255);
    for (int v = 0; v <= maxValue; ++v)
        widened[size_t(v)] = uchar((v * 255 + maxValue / 2) / maxValue);
    std::vector<uchar> row(plain ? 0 : size_t(rowBytes));
    std::vector<uchar> samples(static_cast<size_t>(sampleCount));
    std::vector<uchar> rgba(static_cast<size_t>(rgbaBytes));
    for (int y = 0; y < height; ++y) {
        if (isStopped(stop))
            return false;
        uchar* sample = samples.data();
        if (plain) {
            for (qint64 k = 0; k < sampleCount; ++k) {
                if (kind == 1) {
                    const int c = nextToken(bytes);
                    if (c != '0' && c != '1')
                        return false;
                    sample[k] = c == '1' ? 0 : 255;
                    continue;
                }
                qint64 v = 0;
                if (!number(bytes, maxValue, y == height - 1 && k == sampleCount - 1, &v))
                    return false;
                sample[k] = widened[size_t(v)];
            }
        } else {
            if (!bytes.read(row.data(), rowBytes))
                return false;
            const uchar* in = row.data();
            if (kind == 1) {
                for (int x = 0; x < width; ++x)
                    sample[x] = in[x / 8] & (0x80 >> (x % 8)) ? 0 : 255;
            } else if (bytesPerSample == 2) {
                for (qint64 k = 0; k < sampleCount; ++k, in += 2)
                    sample[k] = widened[size_t(in[0] << 8 | in[1])];
            } else {
                for (qint64 k = 0; k < sampleCount; ++k)
                    sample[k] = widened[in[k]];
            }
        }
        uchar* out = rgba.data();
        for (int x = 0; x < width; ++x, out += 4, sample += channels) {
            out[0] = sample[0];
            out[1] = sample[channels == 3 ? 1 : 0];
            out[2] = sample[channels == 3 ? 2 : 0];
            out[3] = 255;
        }
        boxes->add(y, rgba.data(), 0, 1, width);
    }
    return true;
}

}  // namespace

QImage ScaledPnm::read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    if (size.isEmpty() || device.isSequential())
        return QImage();
    DeviceBytes bytes(device);
    if (bytes.next() != 'P')
        return QImage();
    const int type = bytes.next() - '0';
    if (type < 1 || type > 6)
        return QImage();
    const bool bitmap = type == 1 || type == 4;
    constexpr qint64 kMost = std::numeric_limits<int>::max();
    qint64 width = 0;
    qint64 height = 0;
    qint64 maxValue = 1;
    // The header ends with one space (or a comment) after its last number.
    if (!number(bytes, kMost, false, &width) || !number(bytes, kMost, false, &height)
        || (!bitmap && !number(bytes, 65535, false, &maxValue)))
        return QImage();
    if (width < 1 || width > kMost || height < 1 || height > kMost || maxValue < 1 || maxValue > 65535)
        return QImage();
    ScaledRows boxes(size);
    if (!readRows(bytes, type, int(width), int(height), int(maxValue), &boxes, stop))
        return QImage();
    return boxes.finish();
}

}  // namespace platform
