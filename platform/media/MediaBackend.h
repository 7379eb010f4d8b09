#pragma once
// The back end behind the media classes (internal): pipelines are QMediaPlayers of
// Qt's GStreamer back end, chosen before the first one is made. Main thread.

#include "platform/net/Error.h"

#include <memory>

class QMediaPlayer;

namespace platform::media {

// Chooses the back end and its HTTP source (environment read when Qt Multimedia and
// GStreamer start); a choice already made in the environment stands.
void chooseBackend();
// A pipeline with its video sink (a child of the pipeline) and no sound output yet.
[[nodiscard]] std::unique_ptr<QMediaPlayer> makePipeline();
// The pipeline's error as the phone would report it.
[[nodiscard]] Error errorOf(const QMediaPlayer& pipeline);
// Whether the machine has a sound device (none on a headless machine; no audio
// output is made then).
[[nodiscard]] bool hasAudioOutput();

}  // namespace platform::media
