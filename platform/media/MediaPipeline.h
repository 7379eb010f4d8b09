#pragma once
// What the media classes need of a back end: pipelines that open and play one stream
// each, with a video sink of their own, sound outputs, and the desktop's camera.
// Implemented by the media module (MediaBackendModule.cpp, built as the cinema-media
// module, on Qt Multimedia) and loaded when the first asset, item, player or camera is
// asked for (MediaBackend.h), so that programs which never play or scan never load Qt
// Multimedia and its sound and camera libraries.
// Everything here is inline or pure: the module uses nothing of the platform library.
// Main thread.

#include "platform/media/VideoFrame.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <utility>

namespace platform::media {

// A sound output at a volume; a pipeline that plays through it makes sound.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // 0 to 1.
    virtual void setVolume(float volume) = 0;
};

class Pipeline {
public:
    enum class MediaStatus { NoMedia, Loading, Loaded, Stalled, Buffering, Buffered, EndOfMedia, Invalid };
    enum class PlaybackState { Stopped, Playing, Paused };
    // Unavailable: no back end could be loaded.
    enum class ErrorKind { None, Network, Other, Unavailable };
    // The pipeline's reports, on the main thread. The handlers may replace them, or
    // discard the pipeline, from inside a report.
    struct Events {
        std::function<void(MediaStatus status)> mediaStatusChanged;
        std::function<void()> errorOccurred;
        std::function<void(float progress)> bufferProgressChanged;
    };
    using FrameHandler = std::function<void(const VideoFrame& frame)>;

    virtual ~Pipeline() = default;

    // Empty events or handler: no reports.
    virtual void setEvents(Events events) = 0;
    virtual void setFrameHandler(FrameHandler handler) = 0;
    // The frame the sink holds (invalid before the first).
    [[nodiscard]] virtual VideoFrame videoFrame() const = 0;

    virtual void setSource(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual PlaybackState playbackState() const = 0;
    [[nodiscard]] virtual double playbackRate() const = 0;
    virtual void setPlaybackRate(double rate) = 0;
    // Milliseconds.
    [[nodiscard]] virtual qint64 position() const = 0;
    virtual void setPosition(qint64 position) = 0;
    // Milliseconds; 0 when the stream names none.
    [[nodiscard]] virtual qint64 duration() const = 0;
    [[nodiscard]] virtual bool isSeekable() const = 0;
    // 0 to 1.
    [[nodiscard]] virtual float bufferProgress() const = 0;
    // The buffered intervals, start and end in milliseconds.
    [[nodiscard]] virtual QList<std::pair<qint64, qint64>> bufferedIntervals() const = 0;
    [[nodiscard]] virtual ErrorKind errorKind() const = 0;
    [[nodiscard]] virtual QString errorString() const = 0;
    // Null: silent. The output must be one of the same back end and outlive its use.
    virtual void setAudioOutput(AudioOutput* output) = 0;

    // Stops, reports nothing more, lets go of its output and goes once the event loop
    // turns (it may be discarded from inside one of its own reports).
    virtual void discard() = 0;
};

struct PipelineDiscarder {
    void operator()(Pipeline* pipeline) const
    {
        if (pipeline)
            pipeline->discard();
    }
};
using PipelinePtr = std::unique_ptr<Pipeline, PipelineDiscarder>;

// The desktop's default video input, its frames in a video sink of its own.
class Camera {
public:
    // The camera's reports, on the main thread. The handlers may discard the camera
    // from inside a report.
    struct Events {
        // The newest frame; frames the main thread had no time for are skipped.
        std::function<void(const VideoFrame& frame)> frameArrived;
        // It could not be opened, or stopped working: the back end's words.
        std::function<void(const QString& reason)> failed;
    };

    virtual ~Camera() = default;
    virtual void setEvents(Events events) = 0;
    // Opening takes a moment: the frames, or the failure, come later.
    virtual void start() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // The device's name as the desktop gives it.
    [[nodiscard]] virtual QString description() const = 0;
    // Stops, reports nothing more and goes once the event loop turns.
    virtual void discard() = 0;
};

struct CameraDiscarder {
    void operator()(Camera* camera) const
    {
        if (camera)
            camera->discard();
    }
};
using CameraPtr = std::unique_ptr<Camera, CameraDiscarder>;

class Backend {
public:
    virtual ~Backend() = default;
    // A pipeline with its video sink and no sound output yet.
    [[nodiscard]] virtual PipelinePtr makePipeline() = 0;
    [[nodiscard]] virtual std::unique_ptr<AudioOutput> makeAudioOutput() = 0;
    // Whether the machine has a sound device (asked once).
    [[nodiscard]] virtual bool hasAudioOutput() = 0;
    // Whether the desktop has a camera (asked each time: one may be plugged in).
    [[nodiscard]] virtual bool hasCamera() = 0;
    // The desktop's default camera, not started; null when it has none.
    [[nodiscard]] virtual CameraPtr makeCamera() = 0;
};

}  // namespace platform::media

// The module's one entry point.
extern "C" {
using CinemaMediaBackendEntry = platform::media::Backend* (*)();
}
