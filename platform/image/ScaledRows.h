#pragma once
// The boxes the picture readers (ScaledPng, ScaledJpeg, ScaledBmp, ScaledGif,
// ScaledPnm) add a picture's pixels into as they are read, to make a smaller picture:
// each pixel of the result is the average of the source pixels in its box, weighted by
// alpha (premultiplied). Rows that come in order, top down or bottom up, fill one row of
// boxes at a time; rows that come in any order (an interlaced PNG's passes) keep the
// boxes of the whole result until the end: the result's size, never the source's. Runs
// of one colour, and whole rows of one, are added box by box, so what they cost
// follows the result's size, not the source's. What a read holds (the boxes, the
// result and what the reader holds besides) stays within QImageReader's allocation
// limit, as Qt's own readers keep theirs. Owned by one read; any thread.

#include <QImage>
#include <QRgb>
#include <QSize>

#include <atomic>
#include <vector>

namespace platform {

// Whether a read's stop (none: it never stops) has been set: each reader looks at it
// as its rows come and gives nothing once it is.
[[nodiscard]] inline bool isStopped(const std::atomic<bool>* stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

class ScaledRows final {
public:
    // How the source's rows come: each once, top down or bottom up; or in any order.
    enum class Order { InOrder, AnyOrder };

    // The result's size (no larger than the source in either direction; the
    // proportions are the caller's).
    explicit ScaledRows(const QSize& size);

    // Sets up for a source of that size once its header is read: false when the
    // source is smaller than the result, the sums of a box could overflow, or the read
    // would pass the allocation limit with the bytes the reader holds besides.
    bool begin(int width, int height, bool alpha, Order order, qint64 readerHolds);

    // count pixels of 8-bit RGBA (red first) of source row y, the first at column x
    // and the next ones step apart.
    void add(int y, const uchar* rgba, int x, int step, int count);
    // count pixels of one colour (not premultiplied) in source row y from column x,
    // cut at the row's end.
    void addRun(int y, qint64 x, qint64 count, QRgb colour);
    // Source rows from first to last, as they come (either way round), of one colour.
    void addRows(int first, int last, QRgb colour);

    // Premultiplied ARGB32 when the source has alpha, else RGB32. Every source row
    // must have been added.
    [[nodiscard]] QImage finish();

private:
    [[nodiscard]] int targetRow(int y) const;
    [[nodiscard]] qint64 firstRowOf(int target) const;
    [[nodiscard]] int targetColumn(qint64 x) const;
    // The sums of the boxes of result row target, the row held before written out when
    // rows come in order.
    quint64* sumsOf(int target);
    void addColour(quint64* box, QRgb colour, quint64 count) const;
    void finishBand();

    int m_width;
    int m_height;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    bool m_alpha = false;
    // The result's rows whose boxes are held: one, or all when rows come in any order.
    int m_band = 1;
    // The first of them; -1 while none is held.
    int m_bandTop = -1;
    // The first source column of each box, and the source's width after the last.
    std::vector<int> m_columnStart;
    std::vector<quint64> m_sums;
    QImage m_result;
};

}  // namespace platform
