// The media module: pipelines of Qt Multimedia (a QMediaPlayer with its QVideoSink),
// its sound outputs and the desktop's camera (a QCamera in a QMediaCaptureSession)
// behind the media back end's interface. Built as a module of its own and loaded by
// media::backend() when the first asset, item, player or camera is asked for; the
// platform library itself never links Qt Multimedia.

#include "platform/media/MediaPipeline.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QElapsedTimer>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QMutex>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

using platform::VideoFrame;
using platform::media::AudioOutput;
using platform::media::Pipeline;
using platform::media::PipelinePtr;

class Frame final : public VideoFrame::Data {
public:
    explicit Frame(const QVideoFrame& frame) : m_frame(frame) {}
    QSize size() const override { return m_frame.size(); }
    qint64 startTime() const override { return m_frame.startTime(); }
    QImage toImage() const override { return m_frame.toImage(); }

private:
    QVideoFrame m_frame;
};

VideoFrame wrap(const QVideoFrame& frame)
{
    return frame.isValid() ? VideoFrame(std::make_shared<Frame>(frame)) : VideoFrame();
}

class Output final : public AudioOutput {
public:
    void setVolume(float volume) override { output.setVolume(volume); }
    QAudioOutput output;
};

Pipeline::MediaStatus statusOf(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::NoMedia: return Pipeline::MediaStatus::NoMedia;
    case QMediaPlayer::LoadingMedia: return Pipeline::MediaStatus::Loading;
    case QMediaPlayer::LoadedMedia: return Pipeline::MediaStatus::Loaded;
    case QMediaPlayer::StalledMedia: return Pipeline::MediaStatus::Stalled;
    case QMediaPlayer::BufferingMedia: return Pipeline::MediaStatus::Buffering;
    case QMediaPlayer::BufferedMedia: return Pipeline::MediaStatus::Buffered;
    case QMediaPlayer::EndOfMedia: return Pipeline::MediaStatus::EndOfMedia;
    case QMediaPlayer::InvalidMedia: return Pipeline::MediaStatus::Invalid;
    }
    return Pipeline::MediaStatus::NoMedia;
}

// The reports run on copies of the handlers: a handler may replace them, or discard
// the pipeline, while it runs.
class MediaPipeline final : public QObject, public Pipeline {
public:
    MediaPipeline()
    {
        m_player = new QMediaPlayer(this);
        // The sink is there from the start: one added after the stream opened costs the
        // back end a new start of its video branch before the first frame.
        m_sink = new QVideoSink(m_player);
        m_player->setVideoSink(m_sink);
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            if (swallowStatus(status))
                return;
            if (auto report = m_events.mediaStatusChanged)
                report(statusOf(status));
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this] {
            if (m_reopen == Reopen::Opening) {
                m_reopen = Reopen::None;  // the stream is gone for good: its failure is told
            } else if (m_reopen == Reopen::Queued || reopenAfterSeek()) {
                return;
            }
            if (auto report = m_events.errorOccurred)
                report();
        });
        connect(m_player, &QMediaPlayer::bufferProgressChanged, this, [this](float progress) {
            if (auto report = m_events.bufferProgressChanged)
                report(progress);
        });
        // The sink may report from the back end's thread; the context brings it here.
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            if (auto report = m_frameHandler)
                report(wrap(frame));
        });
    }

    void setEvents(Events events) override { m_events = std::move(events); }
    void setFrameHandler(FrameHandler handler) override { m_frameHandler = std::move(handler); }
    VideoFrame videoFrame() const override { return wrap(m_sink->videoFrame()); }

    void setSource(const QUrl& source) override
    {
        m_source = source;
        m_reopen = Reopen::None;
        m_sinceSeek.invalidate();
        m_player->setSource(source);
    }
    void play() override
    {
        m_wantsToPlay = true;
        m_player->play();
    }
    void pause() override
    {
        m_wantsToPlay = false;
        m_player->pause();
    }
    void stop() override
    {
        m_wantsToPlay = false;
        m_player->stop();
    }
    PlaybackState playbackState() const override
    {
        // Opening again stops the back end for a moment; the caller's state is what counts.
        if (m_reopen != Reopen::None)
            return m_wantsToPlay ? PlaybackState::Playing : PlaybackState::Paused;
        switch (m_player->playbackState()) {
        case QMediaPlayer::PlayingState: return PlaybackState::Playing;
        case QMediaPlayer::PausedState: return PlaybackState::Paused;
        default: return PlaybackState::Stopped;
        }
    }
    double playbackRate() const override { return m_player->playbackRate(); }
    void setPlaybackRate(double rate) override { m_player->setPlaybackRate(rate); }
    qint64 position() const override { return m_reopen != Reopen::None ? m_seekTarget : m_player->position(); }
    void setPosition(qint64 position) override
    {
        m_seekTarget = position;
        m_sinceSeek.start();
        m_reopenedForSeek = false;
        // Opening again: the stream goes there once it is open.
        if (m_reopen == Reopen::None)
            m_player->setPosition(position);
    }
    qint64 duration() const override { return m_player->duration(); }
    bool isSeekable() const override { return m_player->isSeekable(); }
    float bufferProgress() const override { return m_player->bufferProgress(); }
    QList<std::pair<qint64, qint64>> bufferedIntervals() const override
    {
        QList<std::pair<qint64, qint64>> out;
        for (const QMediaTimeRange::Interval& interval : m_player->bufferedTimeRange().intervals())
            out.append({interval.start(), interval.end()});
        return out;
    }
    ErrorKind errorKind() const override
    {
        switch (m_player->error()) {
        case QMediaPlayer::NoError: return ErrorKind::None;
        case QMediaPlayer::NetworkError: return ErrorKind::Network;
        default: return ErrorKind::Other;
        }
    }
    QString errorString() const override { return m_player->errorString(); }
    void setAudioOutput(AudioOutput* output) override
    {
        m_player->setAudioOutput(output ? &static_cast<Output*>(output)->output : nullptr);
    }

    void discard() override
    {
        m_reopen = Reopen::None;
        m_events = {};
        m_frameHandler = {};
        disconnect(m_player, nullptr, this, nullptr);
        disconnect(m_sink, nullptr, this, nullptr);
        m_player->stop();
        m_player->setAudioOutput(nullptr);
        deleteLater();
    }

private:
    // A seek over HTTP that comes just after the source fetched the rest of the file
    // (on a fast link, any seek in a short clip) now and then meets that fetch's end on
    // its way down: the decoders end with no frame, and the stream fails or ends where
    // it was sent. Such an end soon after a seek opens the stream again and goes on from
    // there, once per seek; a second failure is the stream's own and is told.
    enum class Reopen { None, Queued, Opening };
    static constexpr qint64 kSeekGlitchMs = 2000;
    static constexpr qint64 kEarlyEndMs = 2000;

    bool reopenAfterSeek()
    {
        if (m_reopenedForSeek || !m_sinceSeek.isValid() || m_sinceSeek.elapsed() > kSeekGlitchMs || m_source.isEmpty())
            return false;
        m_reopenedForSeek = true;
        m_reopen = Reopen::Queued;
        // Not from inside the back end's report: it goes on with the failed stream after it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_reopen != Reopen::Queued)
                    return;
                // What letting go of the failed stream reports is not the new one's.
                m_player->setSource(QUrl());
                m_reopen = Reopen::Opening;
                m_player->setSource(m_source);
            },
            Qt::QueuedConnection);
        return true;
    }

    bool swallowStatus(QMediaPlayer::MediaStatus status)
    {
        switch (m_reopen) {
        case Reopen::Queued: return true;
        case Reopen::Opening:
            if (status == QMediaPlayer::InvalidMedia) {
                m_reopen = Reopen::None;
                return false;
            }
            if (status == QMediaPlayer::LoadedMedia) {
                m_reopen = Reopen::None;
                m_player->setPosition(m_seekTarget);
                if (m_wantsToPlay)
                    m_player->play();
            }
            // The steps of opening again were told at the first opening.
            return true;
        case Reopen::None: break;
        }
        if (status == QMediaPlayer::InvalidMedia)
            return reopenAfterSeek();
        if (status == QMediaPlayer::EndOfMedia && m_seekTarget < m_player->duration() - kEarlyEndMs)
            return reopenAfterSeek();
        return false;
    }

    QMediaPlayer* m_player = nullptr;  // owned (a child)
    QVideoSink* m_sink = nullptr;      // owned by m_player
    Events m_events;
    FrameHandler m_frameHandler;
    QUrl m_source;
    bool m_wantsToPlay = false;
    qint64 m_seekTarget = 0;
    QElapsedTimer m_sinceSeek;  // since the last seek asked
    bool m_reopenedForSeek = false;
    Reopen m_reopen = Reopen::None;
};

// The largest picture up to 1280 x 720 at 15 frames a second or more: enough to read a
// code across a room, little enough to convert every frame on the main thread. A null
// format (the device's own choice) when none fits.
QCameraFormat preferredFormat(const QCameraDevice& device)
{
    QCameraFormat best;
    qint64 bestPixels = 0;
    for (const QCameraFormat& format : device.videoFormats()) {
        const QSize size = format.resolution();
        const qint64 pixels = qint64(size.width()) * size.height();
        if (size.width() > 1280 || size.height() > 1280 || pixels > 1280 * 720 || format.maxFrameRate() < 15)
            continue;
        if (pixels > bestPixels || (pixels == bestPixels && format.maxFrameRate() > best.maxFrameRate())) {
            best = format;
            bestPixels = pixels;
        }
    }
    return best;
}

using platform::media::Camera;
using platform::media::CameraPtr;

class DeviceCamera final : public QObject, public Camera {
public:
    explicit DeviceCamera(const QCameraDevice& device) : m_device(device)
    {
        m_camera = new QCamera(device, this);
        const QCameraFormat format = preferredFormat(device);
        if (!format.isNull())
            m_camera->setCameraFormat(format);
        m_capture = new QMediaCaptureSession(this);
        m_sink = new QVideoSink(this);
        m_capture->setCamera(m_camera);
        m_capture->setVideoSink(m_sink);
        connect(m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString& text) {
            if (error == QCamera::NoError)
                return;
            if (auto report = m_events.failed)
                report(text.isEmpty() ? QStringLiteral("the camera could not be opened") : text);
        });
        // Frames come on the back end's thread. Only the newest is kept, and one report
        // waits at a time: a busy main thread skips frames rather than queueing them (each
        // queued frame would hold one of the device's few buffers).
        connect(
            m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                if (!frame.isValid())
                    return;
                QMutexLocker lock(&m_mutex);
                m_newest = frame;
                if (m_reportWaiting)
                    return;
                m_reportWaiting = true;
                QMetaObject::invokeMethod(
                    this, [this] { reportNewest(); }, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    void setEvents(Events events) override { m_events = std::move(events); }
    void start() override { m_camera->start(); }
    void stop() override { m_camera->stop(); }
    bool isActive() const override { return m_camera->isActive(); }
    QString description() const override { return m_device.description(); }
    void discard() override
    {
        m_events = {};
        disconnect(m_camera, nullptr, this, nullptr);
        disconnect(m_sink, nullptr, this, nullptr);
        m_camera->stop();
        deleteLater();
    }

private:
    void reportNewest()
    {
        QVideoFrame frame;
        {
            QMutexLocker lock(&m_mutex);
            frame = m_newest;
            m_newest = QVideoFrame();
            m_reportWaiting = false;
        }
        if (!frame.isValid())
            return;
        if (auto report = m_events.frameArrived)
            report(wrap(frame));
    }

    QCameraDevice m_device;
    QCamera* m_camera = nullptr;                // owned (a child)
    QMediaCaptureSession* m_capture = nullptr;  // owned (a child)
    QVideoSink* m_sink = nullptr;               // owned (a child)
    Events m_events;
    QMutex m_mutex;
    QVideoFrame m_newest;          // under m_mutex
    bool m_reportWaiting = false;  // under m_mutex
};

class Backend final : public platform::media::Backend {
public:
    PipelinePtr makePipeline() override { return PipelinePtr(new MediaPipeline); }
    bool hasCamera() override { return !QMediaDevices::defaultVideoInput().isNull(); }
    CameraPtr makeCamera() override
    {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        return device.isNull() ? nullptr : CameraPtr(new DeviceCamera(device));
    }
    std::unique_ptr<AudioOutput> makeAudioOutput() override { return std::make_unique<Output>(); }
    bool hasAudioOutput() override
    {
        // No sound device on a headless machine: a pipeline with an output there plays,
        // but its sound libraries complain at every start.
        static const bool has = !QMediaDevices::audioOutputs().isEmpty();
        return has;
    }
};

}  // namespace

extern "C" Q_DECL_EXPORT platform::media::Backend* cinemaMediaBackend()
{
    static Backend backend;
    return &backend;
}
