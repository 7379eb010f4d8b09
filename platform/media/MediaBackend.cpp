#include "platform/media/MediaBackend.h"

#include "platform/media/MediaError.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoSink>

namespace platform::media {

std::unique_ptr<QMediaPlayer> makePipeline()
{
    // Qt's FFmpeg back end mishandles HLS; the choice is read when the first player is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    auto pipeline = std::make_unique<QMediaPlayer>();
    // The sink is there from the start: one added after the stream opened costs the
    // back end a new start of its video branch before the first frame.
    pipeline->setVideoSink(new QVideoSink(pipeline.get()));
    return pipeline;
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
