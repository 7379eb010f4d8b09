/*
 * Averages source pixels into boxes by keeping four running sums for each box (red, green, blue,
 * alpha) and dividing them by the box's area at the end. A reader calls begin, goes on only if
 * that returns true, adds its rows, then calls finish once. The adding methods find their sums
 * through sumsOf, which, when rows come in order, has finishBand write out the result row being
 * left. Column edges are worked out once, in m_columnStart; row edges come from firstRowOf when
 * needed.
 */
#include "platform/image/ScaledRows.h"

#include "platform/image/PictureBounds.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace platform {

ScaledRows::ScaledRows(const QSize& size) : m_width(size.width()), m_height(size.height()) {}

bool ScaledRows::begin(int width, int height, bool alpha, Order order, qint64 readerHolds)
{
    if (m_width <= 0 || m_height <= 0 || width < m_width || height < m_height)
        return false;
    // A box holds fewer than (width / m_width + 1) x (height / m_height + 1) pixels,
    // each adding at most 255 x 255 to a sum.
    const quint64 boxWidth = quint64(width) / quint64(m_width) + 1;
    const quint64 boxHeight = quint64(height) / quint64(m_height) + 1;
    // Dividing the limit, rather than multiplying the sides, keeps the test itself from
    // overflowing.
    if (boxWidth > std::numeric_limits<quint64>::max() / (255 * 255) / boxHeight)
        return false;
    m_sourceWidth = width;
    m_sourceHeight = height;
    m_alpha = alpha;
    m_band = order == Order::InOrder ? 1 : m_height;
    // When all rows are held the band stays at 0; in order, -1 tells finishBand that no row has
    // come yet.
    m_bandTop = order == Order::InOrder ? -1 : 0;
    const qint64 held = readerHolds + qint64(m_width + 1) * qint64(sizeof(int))
                        + qint64(m_band) * m_width * 4 * qint64(sizeof(quint64)) + qint64(m_width) * m_height * 4;
    if (readerHolds < 0 || !PictureBounds::fitsAllocationLimit(held))
        return false;
    m_result = QImage(m_width, m_height, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (m_result.isNull())
        return false;
    m_result.fill(0);
    m_columnStart.resize(size_t(m_width) + 1);
    // Edges round up to agree with targetColumn, which rounds down: 10 columns into 4 give 0, 3,
    // 5, 8, 10, and column 3 falls in box 1 (3 * 4 / 10). The extra entry closes the last box.
    for (int c = 0; c <= m_width; ++c)
        m_columnStart[size_t(c)] = int((qint64(c) * width + m_width - 1) / m_width);
    m_sums.assign(size_t(m_band) * size_t(m_width) * 4, 0);
    return true;
}

int ScaledRows::targetRow(int y) const
{
    return int(qint64(y) * m_height / m_sourceHeight);
}

// The inverse of targetRow, rounded up; for m_height it gives the source's height, which closes
// the last row of boxes.
qint64 ScaledRows::firstRowOf(int target) const
{
    return (qint64(target) * m_sourceHeight + m_height - 1) / m_height;
}

int ScaledRows::targetColumn(qint64 x) const
{
    return int(x * m_width / m_sourceWidth);
}

// In order, a new target writes out and clears the one band, so rows must not come back to a
// result row already left: its pixels would be overwritten.
quint64* ScaledRows::sumsOf(int target)
{
    if (m_band != 1)
        return m_sums.data() + size_t(target) * size_t(m_width) * 4;
    if (target != m_bandTop) {
        finishBand();
        m_bandTop = target;
    }
    return m_sums.data();
}

void ScaledRows::addColour(quint64* box, QRgb colour, quint64 count) const
{
    if (m_alpha) {
        const quint64 a = quint64(qAlpha(colour)) * count;
        box[0] += qRed(colour) * a;
        box[1] += qGreen(colour) * a;
        box[2] += qBlue(colour) * a;
        box[3] += a;
    } else {
        box[0] += qRed(colour) * count;
        box[1] += qGreen(colour) * count;
        box[2] += qBlue(colour) * count;
    }
}

void ScaledRows::add(int y, const uchar* rgba, int x, int step, int count)
{
    quint64* sums = sumsOf(targetRow(y));
    int c = targetColumn(x);
    const uchar* pixel = rgba;
    // The pixels of one box are summed before its sums are touched.
    while (count > 0) {
        const int end = m_columnStart[size_t(c) + 1];
        quint64 r = 0, g = 0, b = 0, a = 0;
        if (m_alpha) {
            for (; count > 0 && x < end; --count, x += step, pixel += 4) {
                const quint64 weight = pixel[3];
                r += pixel[0] * weight;
                g += pixel[1] * weight;
                b += pixel[2] * weight;
                a += weight;
            }
        } else {
            for (; count > 0 && x < end; --count, x += step, pixel += 4) {
                r += pixel[0];
                g += pixel[1];
                b += pixel[2];
            }
        }
        quint64* box = sums + size_t(c) * 4;
        box[0] += r;
        box[1] += g;
        box[2] += b;
        box[3] += a;
        // A step can jump whole boxes: with edges 0, 3, 5, 8, 10 and a step of 8, x goes from 0 to
        // 8 and c from 0 to 3. Testing count first keeps c from running past the last edge after
        // the final pixel.
        while (count > 0 && x >= m_columnStart[size_t(c) + 1])
            ++c;
    }
}

void ScaledRows::addRun(int y, qint64 x, qint64 count, QRgb colour)
{
    const qint64 end = std::min(x + count, qint64(m_sourceWidth));
    if (x < 0 || x >= end)
        return;
    quint64* sums = sumsOf(targetRow(y));
    for (int c = targetColumn(x); x < end; ++c) {
        const qint64 boxEnd = std::min(end, qint64(m_columnStart[size_t(c) + 1]));
        addColour(sums + size_t(c) * 4, colour, quint64(boxEnd - x));
        x = boxEnd;
    }
}

void ScaledRows::addRows(int first, int last, QRgb colour)
{
    const int step = first <= last ? 1 : -1;
    for (int y = first;;) {
        const int target = targetRow(y);
        // The furthest row, in the direction of travel, that shares this result row: 10 rows into
        // 4, from 9 down to 0, go as 9 to 8, 7 to 5, 4 to 3 and 2 to 0.
        const int until = step > 0 ? int(std::min(qint64(last), firstRowOf(target + 1) - 1))
                                   : int(std::max(qint64(last), firstRowOf(target)));
        const quint64 rows = quint64(std::abs(until - y)) + 1;
        quint64* sums = sumsOf(target);
        for (int c = 0; c < m_width; ++c)
            addColour(sums + size_t(c) * 4, colour,
                      quint64(m_columnStart[size_t(c) + 1] - m_columnStart[size_t(c)]) * rows);
        if (until == last)
            return;
        y = until + step;
    }
}

QImage ScaledRows::finish()
{
    finishBand();
    return m_result;
}

void ScaledRows::finishBand()
{
    if (m_bandTop < 0)
        return;
    for (int r = 0; r < m_band; ++r) {
        const int y = m_bandTop + r;
        const quint64 rows = quint64(firstRowOf(y + 1) - firstRowOf(y));
        auto* out = reinterpret_cast<QRgb*>(m_result.scanLine(y));
        const quint64* box = m_sums.data() + size_t(r) * size_t(m_width) * 4;
        for (int x = 0; x < m_width; ++x, box += 4) {
            // The box's whole area, not the pixels added, so a missing row darkens the result. It
            // is at least 1 because begin refuses a source smaller than the result.
            const quint64 count = quint64(m_columnStart[size_t(x) + 1] - m_columnStart[size_t(x)]) * rows;
            if (m_alpha) {
                // Premultiplied: the colour sums are already weighted by alpha.
                const quint64 weight = count * 255;
                // An opaque red pixel and a fully transparent one sum to 65025 red over a weight
                // of 510: red 128, alpha 128.
                out[x] = qRgba(int((box[0] + weight / 2) / weight), int((box[1] + weight / 2) / weight),
                               int((box[2] + weight / 2) / weight), int((box[3] + count / 2) / count));
            } else {
                out[x] = qRgb(int((box[0] + count / 2) / count), int((box[1] + count / 2) / count),
                              int((box[2] + count / 2) / count));
            }
        }
    }
    std::memset(m_sums.data(), 0, m_sums.size() * sizeof(quint64));
}

}  // namespace platform
