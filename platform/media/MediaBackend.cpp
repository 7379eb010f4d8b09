#include "platform/media/MediaBackend.h"

#include "BuildPaths.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Module.h"
#include "platform/media/MediaError.h"

#include <QObject>

namespace platform::media {

namespace {

Backend* g_backend = nullptr;
bool g_chosen = false;

QString builtModule()
{
    return QStringLiteral(CINEMA_MEDIA_MODULE);
}

// Stands in for the back end's pipeline when no module loaded: every source fails.
class UnavailablePipeline final : public QObject, public Pipeline {
public:
    void setEvents(Events events) override { m_events = std::move(events); }
    void setFrameHandler(FrameHandler) override {}
    VideoFrame videoFrame() const override { return {}; }
    void setSource(const QUrl&) override
    {
        // Reported from the event loop, as the back end reports its errors.
        Dispatch::mainAsync(this, [this] {
            if (auto report = m_events.errorOccurred)
                report();
        });
    }
    void play() override {}
    void pause() override {}
    void stop() override {}
    PlaybackState playbackState() const override { return PlaybackState::Stopped; }
    double playbackRate() const override { return 1.0; }
    void setPlaybackRate(double) override {}
    qint64 position() const override { return 0; }
    void setPosition(qint64) override {}
    qint64 duration() const override { return 0; }
    bool isSeekable() const override { return false; }
    float bufferProgress() const override { return 0; }
    QList<std::pair<qint64, qint64>> bufferedIntervals() const override { return {}; }
    ErrorKind errorKind() const override { return ErrorKind::Unavailable; }
    QString errorString() const override { return QStringLiteral("no media back end could be loaded"); }
    void setAudioOutput(AudioOutput*) override {}
    void discard() override
    {
        m_events = {};
        deleteLater();
    }

private:
    Events m_events;
};

}  // namespace

void chooseBackend()
{
    // Qt 6.4's FFmpeg back end mishandles HLS; the choice is read when the first player is
    // made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // GStreamer's libsoup source (1.22 on libsoup 3) now and then crashes in its own
    // thread when a pipeline goes while it downloads; the libcurl source does not. Read
    // once, when GStreamer starts. Both notes are listed in docs/ARCHITECTURE.md ("What
    // the code knows of Qt").
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_FEATURE_RANK"))
        qputenv("GST_PLUGIN_FEATURE_RANK", "curlhttpsrc:MAX");
}

Backend* loadBackend(const QStringList& paths)
{
    chooseBackend();
    auto entry = reinterpret_cast<CinemaMediaBackendEntry>(loadModuleEntry("media", paths, "cinemaMediaBackend"));
    return entry ? entry() : nullptr;
}

Backend* backend()
{
    if (!g_chosen) {
        g_chosen = true;
        g_backend = loadBackend(moduleCandidates("CINEMA_MEDIA_MODULE", QStringLiteral("libcinema-media.so"),
                                                 builtModule()));
    }
    return g_backend;
}

Backend* exchangeBackendForTesting(Backend* replacement)
{
    Backend* before = backend();
    g_backend = replacement;
    return before;
}

PipelinePtr makePipeline()
{
    if (Backend* media = backend())
        return media->makePipeline();
    return PipelinePtr(new UnavailablePipeline);
}

std::unique_ptr<AudioOutput> makeAudioOutput()
{
    Backend* media = backend();
    if (!media || !media->hasAudioOutput())
        return nullptr;
    return media->makeAudioOutput();
}

bool hasCamera()
{
    Backend* media = backend();
    return media && media->hasCamera();
}

CameraPtr makeCamera()
{
    Backend* media = backend();
    return media ? media->makeCamera() : nullptr;
}

Error errorOf(const Pipeline& pipeline)
{
    switch (pipeline.errorKind()) {
    case Pipeline::ErrorKind::None: return MediaError::make(MediaError::kUnknown);
    // The HTTP source ends its texts with a line break.
    case Pipeline::ErrorKind::Network:
    case Pipeline::ErrorKind::Unavailable:
        return MediaError::make(MediaError::kUnknown, pipeline.errorString().trimmed());
    default: return MediaError::make(MediaError::kCannotOpen, pipeline.errorString().trimmed());
    }
}

}  // namespace platform::media
