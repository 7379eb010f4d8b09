#pragma once
// One decoded picture of a stream, as the media back end hands it out: its size, when
// it is shown (microseconds into the stream, -1 when unknown) and its pixels as a
// picture, converted only when asked. A value, cheap to copy (the pixels are shared);
// main thread.

#include <QImage>
#include <QSize>
#include <QtGlobal>

#include <memory>

namespace platform {

class VideoFrame {
public:
    // The back end's frame behind the value.
    class Data {
    public:
        virtual ~Data() = default;
        [[nodiscard]] virtual QSize size() const = 0;
        [[nodiscard]] virtual qint64 startTime() const = 0;
        [[nodiscard]] virtual QImage toImage() const = 0;
    };

    VideoFrame() = default;
    explicit VideoFrame(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

    [[nodiscard]] bool isValid() const { return m_data != nullptr; }
    [[nodiscard]] QSize size() const { return m_data ? m_data->size() : QSize(); }
    [[nodiscard]] qint64 startTime() const { return m_data ? m_data->startTime() : -1; }
    // A null picture for the invalid frame.
    [[nodiscard]] QImage toImage() const { return m_data ? m_data->toImage() : QImage(); }

private:
    std::shared_ptr<const Data> m_data;
};

}  // namespace platform
