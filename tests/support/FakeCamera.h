#pragma once
// A desktop whose camera the test scripts, in place of the media module's while it
// lives: none, one that cannot be opened, or one that shows the pictures the test
// gives it (as frames of the media back end, read and decoded as a real camera's).
// The frame source turns from fed pictures to it. Playback still goes to the module.
// Main thread.

#include "platform/camera/Capture.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaPipeline.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <memory>

namespace testsupport {

class FakeCameraDesktop final : public platform::media::Backend {
public:
    enum class Kind { None, Failing, Working };

    explicit FakeCameraDesktop(Kind kind) : m_state(std::make_shared<State>())
    {
        m_state->kind = kind;
        m_previous = platform::media::exchangeBackendForTesting(this);
        platform::camera::FrameSource::shared().stopFeeding();
    }
    ~FakeCameraDesktop() override { platform::media::exchangeBackendForTesting(m_previous); }
    FakeCameraDesktop(const FakeCameraDesktop&) = delete;
    FakeCameraDesktop& operator=(const FakeCameraDesktop&) = delete;

    // What the camera sees from now on (shown at once when it runs).
    void show(const QImage& picture)
    {
        m_state->picture = picture;
        if (m_state->camera && m_state->camera->isActive())
            m_state->camera->deliver();
    }
    [[nodiscard]] int starts() const { return m_state->starts; }
    [[nodiscard]] bool isRunning() const { return m_state->camera && m_state->camera->isActive(); }

    platform::media::PipelinePtr makePipeline() override { return m_previous ? m_previous->makePipeline() : nullptr; }
    std::unique_ptr<platform::media::AudioOutput> makeAudioOutput() override
    {
        return m_previous ? m_previous->makeAudioOutput() : nullptr;
    }
    bool hasAudioOutput() override { return m_previous && m_previous->hasAudioOutput(); }
    bool hasCamera() override { return m_state->kind != Kind::None; }
    platform::media::CameraPtr makeCamera() override
    {
        if (m_state->kind == Kind::None)
            return nullptr;
        auto* camera = new Camera(m_state);
        m_state->camera = camera;
        return platform::media::CameraPtr(camera);
    }

private:
    class Camera;
    struct State {
        Kind kind = Kind::None;
        QImage picture;
        int starts = 0;
        QPointer<Camera> camera;
    };

    class Frame final : public platform::VideoFrame::Data {
    public:
        explicit Frame(const QImage& image) : m_image(image) {}
        QSize size() const override { return m_image.size(); }
        qint64 startTime() const override { return -1; }
        QImage toImage() const override { return m_image; }

    private:
        QImage m_image;
    };

    class Camera final : public QObject, public platform::media::Camera {
    public:
        explicit Camera(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        void setEvents(Events events) override { m_events = std::move(events); }
        void start() override
        {
            ++m_state->starts;
            m_active = true;
            // As a device does: the frames or the failure come after the call.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_active)
                        return;
                    if (m_state->kind == Kind::Failing) {
                        m_active = false;
                        if (auto report = m_events.failed)
                            report(QStringLiteral("the device is busy"));
                        return;
                    }
                    deliver();
                },
                Qt::QueuedConnection);
        }
        void stop() override { m_active = false; }
        bool isActive() const override { return m_active; }
        QString description() const override { return QStringLiteral("Test camera"); }
        void discard() override
        {
            m_events = {};
            m_active = false;
            deleteLater();
        }
        void deliver()
        {
            if (m_state->picture.isNull())
                return;
            if (auto report = m_events.frameArrived)
                report(platform::VideoFrame(std::make_shared<Frame>(m_state->picture)));
        }

    private:
        std::shared_ptr<State> m_state;
        Events m_events;
        bool m_active = false;
    };

    std::shared_ptr<State> m_state;
    platform::media::Backend* m_previous = nullptr;
};

}  // namespace testsupport
