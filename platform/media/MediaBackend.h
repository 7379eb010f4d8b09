#pragma once
// The back end behind the media classes (internal): the media module, loaded on first
// use, with Qt's GStreamer back end chosen before it starts. Without a module every
// pipeline fails at once with MediaError::kUnknown. Main thread.

#include "platform/media/MediaPipeline.h"
#include "platform/net/Error.h"

#include <QStringList>

#include <memory>

namespace platform::media {

// Chooses the back end and its HTTP source (environment read when Qt Multimedia and
// GStreamer start); a choice already made in the environment stands.
void chooseBackend();
// The process's back end, its module loaded on first use: from the file named by
// CINEMA_MEDIA_MODULE, else next to the program, else where the build put it. Null,
// with a warning, when no module loads.
[[nodiscard]] Backend* backend();
// The back end of the first of paths that loads; null, with a warning, when none does.
[[nodiscard]] Backend* loadBackend(const QStringList& paths);
// Tests: the back end from now on (null: as if no module loaded); returns the one
// before, loading it first.
Backend* exchangeBackendForTesting(Backend* backend);

// A pipeline of the back end; without one, a pipeline that fails when given a source.
[[nodiscard]] PipelinePtr makePipeline();
// A sound output, when the back end has one and the machine a sound device.
[[nodiscard]] std::unique_ptr<AudioOutput> makeAudioOutput();
// Whether the desktop has a camera; false without a back end.
[[nodiscard]] bool hasCamera();
// The desktop's default camera, not started; null when it has none or no back end loads.
[[nodiscard]] CameraPtr makeCamera();
// The pipeline's error as the phone would report it.
[[nodiscard]] Error errorOf(const Pipeline& pipeline);

}  // namespace platform::media
