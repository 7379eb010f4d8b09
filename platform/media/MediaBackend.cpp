#include "platform/media/MediaBackend.h"

#include "platform/media/MediaError.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QVideoSink>

namespace platform::media {

void chooseBackend()
{
    // Qt's FFmpeg back end mishandles HLS; the choice is read when the first player is made.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    // GStreamer's libsoup source (1.22 on libsoup 3) now and then crashes in its own
    // thread when a pipeline goes while it downloads; the libcurl source does not. Read
    // once, when GStreamer starts.
    if (qEnvironmentVariableIsEmpty("GST_PLUGIN_FEATURE_RANK"))
        qputenv("GST_PLUGIN_FEATURE_RANK", "curlhttpsrc:MAX");
}

std::unique_ptr<QMediaPlayer> makePipeline()
{
    chooseBackend();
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
    // The HTTP source ends its texts with a line break.
    case QMediaPlayer::NetworkError: return MediaError::make(MediaError::kUnknown, pipeline.errorString().trimmed());
    default: return MediaError::make(MediaError::kCannotOpen, pipeline.errorString().trimmed());
    }
}

bool hasAudioOutput()
{
    static const bool has = [] {
        chooseBackend();
        return !QMediaDevices::audioOutputs().isEmpty();
    }();
    return has;
}

}  // namespace platform::media
