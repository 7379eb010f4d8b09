#include "platform/media/MediaBackend.h"

#include "platform/media/MediaError.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>

namespace platform::media {

std::unique_ptr<QMediaPlayer> makePipeline()
{
    // Qt's FFmpeg back end mishandles HLS; the choice is read when the first player is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    return std::make_unique<QMediaPlayer>();
}

Error errorOf(const QMediaPlayer& pipeline)
{
    switch (pipeline.error()) {
    case QMediaPlayer::NoError: return MediaError::make(MediaError::kUnknown);
    case QMediaPlayer::NetworkError: return MediaError::make(MediaError::kUnknown, pipeline.errorString());
    default: return MediaError::make(MediaError::kCannotOpen, pipeline.errorString());
    }
}

bool hasAudioOutput()
{
    static const bool has = !QMediaDevices::audioOutputs().isEmpty();
    return has;
}

}  // namespace platform::media
