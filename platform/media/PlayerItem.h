#pragma once
// One stream in a queue player, as the phone's player item: its status (unknown,
// ready to play, failed) with the error, its duration, the loaded time ranges, and
// three buffer flags (empty, full, likely to keep up). Changes are signals carrying
// the new value (and the old one for the flags); the end of the stream is posted as
// kPlayerItemDidPlayToEndTimeNotification with the item as sender. Owned by its
// creator; main thread.
//
// How the GStreamer back end's reports become these (see README.md): the item is
// ready once its stream is open and it is the current item of a player; the duration
// is indefinite when the opened stream is not seekable and names none; the buffer is
// empty while the player plays but the position has not moved for stallMs(), or the
// back end says it stalled, and likely to keep up otherwise once ready; it is full
// while the back end's buffer is; the one loaded range runs from the start to the
// position plus the buffered share of bufferSeconds(). An end reached more than two
// seconds before the known duration is a failure (a cut stream), not an end.

#include "platform/media/MediaPipeline.h"
#include "platform/media/MediaTime.h"
#include "platform/media/UrlAsset.h"
#include "platform/net/Error.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace platform {

class QueuePlayer;


inline constexpr const char* kPlayerItemDidPlayToEndTimeNotification = "PlayerItemDidPlayToEndTime";

struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;
};

class PlayerItem : public QObject {
    Q_OBJECT
public:
    enum class Status { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

    // Takes over the stream the asset opened, or opens the asset's URL anew.
    explicit PlayerItem(UrlAsset* asset, QObject* parent = nullptr);
    ~PlayerItem() override;

    [[nodiscard]] UrlAsset* asset() const { return m_asset; }
    [[nodiscard]] Status status() const { return m_status; }
    [[nodiscard]] Error error() const { return m_error; }
    // Invalid until ready; indefinite for a live stream.
    [[nodiscard]] MediaTime duration() const;
    [[nodiscard]] MediaTime currentTime() const;
    [[nodiscard]] QList<MediaTimeRange> loadedTimeRanges() const;
    [[nodiscard]] bool isPlaybackBufferEmpty() const { return m_bufferEmpty; }
    [[nodiscard]] bool isPlaybackBufferFull() const { return m_bufferFull; }
    [[nodiscard]] bool isPlaybackLikelyToKeepUp() const { return m_likelyToKeepUp; }

    static constexpr int stallMs() { return 750; }
    static constexpr double bufferSeconds() { return 5.0; }

signals:
    void statusChanged(platform::PlayerItem::Status status);
    void playbackBufferEmptyChanged(bool oldValue, bool newValue);
    void playbackBufferFullChanged(bool oldValue, bool newValue);
    void playbackLikelyToKeepUpChanged(bool oldValue, bool newValue);

private:
    friend class QueuePlayer;
    [[nodiscard]] media::Pipeline* pipeline() const { return m_pipeline.get(); }
    // The player that plays the item (null when it left the queue).
    void setPlayer(QueuePlayer* player);
    void setPlaying(bool playing);
    void onMediaStatus(media::Pipeline::MediaStatus status);
    void onError();
    void checkProgress();
    void becomeReadyIfOpen();
    void fail(const Error& error);
    void setStatus(Status status);
    void setBufferEmpty(bool empty);
    void setBufferFull(bool full);
    void setLikelyToKeepUp(bool likely);

    QPointer<UrlAsset> m_asset;
    media::PipelinePtr m_pipeline;
    QPointer<QueuePlayer> m_player;
    Status m_status = Status::Unknown;
    Error m_error;
    bool m_opened = false;
    bool m_playing = false;
    bool m_ended = false;
    bool m_bufferEmpty = true;
    bool m_bufferFull = false;
    bool m_likelyToKeepUp = false;
    QTimer m_progressTimer;
    qint64 m_lastPosition = -1;
    // Where a failed stream stopped (the back end may forget it).
    qint64 m_failedAt = 0;
    QElapsedTimer m_sinceMove;
};

}  // namespace platform

Q_DECLARE_METATYPE(platform::PlayerItem::Status)
