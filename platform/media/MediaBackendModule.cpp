// The media module: pipelines of Qt Multimedia (a QMediaPlayer with its QVideoSink)
// and its sound outputs behind the media back end's interface. Built as a module of
// its own and loaded by media::backend() when the first asset, item or player is made;
// the platform library itself never links Qt Multimedia.

#include "platform/media/MediaPipeline.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QMediaTimeRange>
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

class Backend final : public platform::media::Backend {
public:
    PipelinePtr makePipeline() override { return PipelinePtr(new MediaPipeline); }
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
