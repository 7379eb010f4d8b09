#include "platform/image/ScaledGif.h"

#include "platform/image/DeviceBytes.h"
#include "platform/image/ScaledRows.h"

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

// What giflib holds besides the rows: its code table and stack (about 25 KiB) and the
// colour tables.
constexpr qint64 kGiflibHolds = 32 * 1024;

// giflib's reads, from the device.
int readSource(GifFileType* gif, GifByteType* to, int count)
{
    auto* bytes = static_cast<DeviceBytes*>(gif->UserData);
    return count > 0 && bytes->read(to, count) ? count : 0;
}

struct CloseGif {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

using Colours = std::array<std::array<uchar, 4>, 256>;

struct Frame {
    int screenWidth = 0;
    int screenHeight = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    bool alpha = false;
    // Every index a code can hold, the transparent one clear.
    Colours colours{};
    // What the frame leaves uncovered.
    QRgb background = 0;
};

// The headers up to the first frame's codes, checked; giflib then stands at its codes.
bool readHeaders(GifFileType* gif, Frame* frame)
{
    frame->screenWidth = gif->SWidth;
    frame->screenHeight = gif->SHeight;
    if (frame->screenWidth == 0 || frame->screenHeight == 0)
        return false;
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            break;
        // The trailer before any frame.
        if (type != EXTENSION_RECORD_TYPE)
            return false;
        int label = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &label, &block) == GIF_ERROR)
            return false;
        // The graphic control before the frame says its transparent colour; its size
        // leads its bytes.
        if (label == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
            transparent = (block[1] & 1) ? block[4] : -1;
        while (block)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                return false;
    }
    if (DGifGetImageHeader(gif) == GIF_ERROR)
        return false;
    const GifImageDesc& image = gif->Image;
    frame->left = image.Left;
    frame->top = image.Top;
    frame->width = image.Width;
    frame->height = image.Height;
    frame->interlaced = image.Interlace;
    if (frame->width == 0 || frame->height == 0)
        return false;
    frame->alpha = transparent >= 0;
    // An index past the table is clear, white where nothing is, as Qt's reader shows it.
    const std::array<uchar, 4> past = {255, 255, 255, uchar(frame->alpha ? 0 : 255)};
    const ColorMapObject* global = gif->SColorMap;
    const ColorMapObject* table = image.ColorMap ? image.ColorMap : global;
    const int count = table ? table->ColorCount : 0;
    for (int i = 0; i < 256; ++i) {
        if (i < count) {
            const GifColorType& c = table->Colors[i];
            frame->colours[size_t(i)] = {c.Red, c.Green, c.Blue, 255};
        } else {
            frame->colours[size_t(i)] = past;
        }
    }
    if (frame->alpha)
        frame->colours[size_t(transparent)][3] = 0;
    // The screen's background is a colour of the global table.
    const int background = gif->SBackGroundColor;
    if (frame->alpha)
        frame->background = qRgba(0, 0, 0, 0);
    else if (!global)
        frame->background = qRgb(0, 0, 0);
    else if (background < global->ColorCount)
        frame->background =
            qRgb(global->Colors[background].Red, global->Colors[background].Green, global->Colors[background].Blue);
    else
        frame->background = qRgb(255, 255, 255);
    return true;
}

// Turns the frame's rows of indices into the screen's rows, in the order they come.
class Rows {
public:
    Rows(const Frame& frame, ScaledRows* boxes)
        : m_frame(frame), m_boxes(boxes), m_background(frame.background), m_rgba(size_t(frame.width) * 4)
    {
        // The columns of the frame inside the screen.
        m_from = std::min(frame.left, frame.screenWidth);
        m_count = std::max(0, std::min(frame.left + frame.width, frame.screenWidth) - m_from);
        // The screen's rows the frame leaves uncovered, above it now, and below it at
        // the end.
        if (frame.top > 0)
            m_boxes->addRows(0, std::min(frame.top, frame.screenHeight) - 1, m_background);
    }

    void add(const uchar* indices)
    {
        const int y = m_frame.top + m_y;
        if (y < m_frame.screenHeight) {
            const int screenWidth = m_frame.screenWidth;
            m_boxes->addRun(y, 0, m_from, m_background);
            uchar* out = m_rgba.data();
            for (int i = 0; i < m_count; ++i, out += 4)
                std::memcpy(out, m_frame.colours[indices[i]].data(), 4);
            if (m_count > 0)
                m_boxes->add(y, m_rgba.data(), m_from, 1, m_count);
            m_boxes->addRun(y, m_from + m_count, screenWidth - (m_from + m_count), m_background);
        }
        if (!m_frame.interlaced) {
            ++m_y;
        } else {
            // Every eighth row from 0, every eighth from 4, every fourth from 2, every
            // second from 1.
            static constexpr int kStart[] = {0, 4, 2, 1, 0};
            static constexpr int kStep[] = {8, 8, 4, 2, 1};
            m_y += kStep[m_pass];
            while (m_y >= m_frame.height && m_pass < 4)
                m_y = kStart[++m_pass];
        }
    }

    void finish()
    {
        const int below = m_frame.top + m_frame.height;
        if (below < m_frame.screenHeight)
            m_boxes->addRows(below, m_frame.screenHeight - 1, m_background);
    }

private:
    const Frame& m_frame;
    ScaledRows* m_boxes;
    QRgb m_background;
    std::vector<uchar> m_rgba;
    int m_from = 0;
    int m_count = 0;
    int m_y = 0;
    int m_pass = 0;
};

}  // namespace

QSize ScaledGif::firstFrameSize(QIODevice& device)
{
    if (device.isSequential() || (device.peek(6) != "GIF87a" && device.peek(6) != "GIF89a"))
        return QSize();
    DeviceBytes bytes(device);
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&bytes, readSource, &error));
    Frame frame;
    if (!gif || !readHeaders(gif.get(), &frame))
        return QSize();
    return QSize(frame.width, frame.height);
}

QImage ScaledGif::read(QIODevice& device, const QSize& size, const std::atomic<bool>* stop)
{
    if (size.isEmpty() || device.isSequential())
        return QImage();
    // giflib takes any version after "GIF".
    const QByteArray version = device.peek(6);
    if (version != "GIF87a" && version != "GIF89a")
        return QImage();
    DeviceBytes bytes(device);
    int error = 0;
    const std::unique_ptr<GifFileType, CloseGif> gif(DGifOpen(&bytes, readSource, &error));
    Frame frame;
    if (!gif || !readHeaders(gif.get(), &frame))
        return QImage();
    ScaledRows boxes(size);
    const auto order = frame.interlaced ? ScaledRows::Order::AnyOrder : ScaledRows::Order::InOrder;
    // A row of indices and one of colours.
    const qint64 holds = qint64(frame.width) * 5 + kGiflibHolds;
    if (!boxes.begin(frame.screenWidth, frame.screenHeight, frame.alpha, order, holds))
        return QImage();
    Rows rows(frame, &boxes);
    std::vector<GifPixelType> indices(size_t(frame.width));
    for (int i = 0; i < frame.height; ++i) {
        if (isStopped(stop) || DGifGetLine(gif.get(), indices.data(), frame.width) == GIF_ERROR)
            return QImage();
        rows.add(indices.data());
    }
    rows.finish();
    return boxes.finish();
}

}  // namespace platform
