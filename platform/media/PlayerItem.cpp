/*
 * Runs one pipeline for one asset and turns its reports into the item's status, buffer flags, end
 * and failure. The item becomes ready once its stream is open and a player is attached, in
 * whichever order these come. While it plays, a timer compares positions to notice stalls, beside
 * the back end's own stall report. Failed is final: the first error is kept, the time freezes
 * where it happened, and the player is told after the status has changed.
 */
#include "platform/media/PlayerItem.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaError.h"
#include "platform/media/QueuePlayer.h"
#include "platform/media/UrlAsset.h"

#include <algorithm>

namespace platform {

namespace {

// An end this far before the duration the stream named is a cut stream.
constexpr qint64 kEarlyEndMs = 2000;
constexpr int kProgressIntervalMs = 250;

}  // namespace

PlayerItem::PlayerItem(UrlAsset* asset, QObject* parent) : QObject(parent), m_asset(asset)
{
    qRegisterMetaType<platform::PlayerItem::Status>();
    if (asset)
        m_pipeline = asset->takePipeline();
    // The asset hands over only a stream it opened.
    m_opened = m_pipeline != nullptr;
    // A pipeline made here has yet to open: m_opened waits for its Loaded report.
    if (!m_pipeline) {
        m_pipeline = media::makePipeline();
        const QUrl source = asset ? UrlAsset::sourceFor(asset->url()) : QUrl();
        if (!source.isValid()) {
            // Deferred, so that whoever creates the item can connect to statusChanged before the
            // failure is emitted.
            Dispatch::mainAsync(this, [this] { fail(MediaError::make(MediaError::kUnsupportedURL)); });
        } else {
            m_pipeline->setSource(source);
        }
    }
    media::Pipeline::Events events;
    events.mediaStatusChanged = [this](media::Pipeline::MediaStatus status) { onMediaStatus(status); };
    events.errorOccurred = [this] { onError(); };
    events.bufferProgressChanged = [this](float progress) {
        // Progress before readiness is dropped; becomeReadyIfOpen() reads the level itself when
        // the status changes.
        if (m_status == Status::ReadyToPlay)
            setBufferFull(progress >= 1.0f);
    };
    m_pipeline->setEvents(std::move(events));
    m_progressTimer.setInterval(kProgressIntervalMs);
    connect(&m_progressTimer, &QTimer::timeout, this, [this] { checkProgress(); });
}

// The pipeline stops and goes later: the item may go from inside one of its reports.
PlayerItem::~PlayerItem() = default;

MediaTime PlayerItem::duration() const
{
    if (m_status != Status::ReadyToPlay)
        return MediaTime::invalid();
    const qint64 ms = m_pipeline->duration();
    // No length and no seeking means a live stream; a seekable stream without a length gives time
    // 0 instead.
    if (ms <= 0 && !m_pipeline->isSeekable())
        return MediaTime::indefinite();
    return MediaTime::fromMilliseconds(ms);
}

MediaTime PlayerItem::currentTime() const
{
    return MediaTime::fromMilliseconds(m_status == Status::Failed ? m_failedAt : m_pipeline->position());
}

QList<MediaTimeRange> PlayerItem::loadedTimeRanges() const
{
    if (m_status != Status::ReadyToPlay)
        return {};
    QList<MediaTimeRange> ranges;
    // A range is a start and a length, the back end's pair a start and an end: 2000 to 5000
    // becomes 2 s with length 3 s.
    for (const auto& [start, end] : m_pipeline->bufferedIntervals())
        ranges.append({MediaTime::fromMilliseconds(start), MediaTime::fromMilliseconds(end - start)});
    if (!ranges.isEmpty())
        return ranges;
    // The back end names no ranges for HTTP streams: the buffer's fill level ahead of
    // the position is the best guess of what is loaded.
    const qint64 position = m_pipeline->position();
    // At position 10000 with the buffer half full and bufferSeconds() at 8, the end is 14000; a
    // duration of 12000 cuts it to 12000.
    qint64 end = position + qint64(double(m_pipeline->bufferProgress()) * bufferSeconds() * 1000);
    if (m_pipeline->duration() > 0)
        end = std::min(end, m_pipeline->duration());
    return {{MediaTime::zero(), MediaTime::fromMilliseconds(std::max<qint64>(end, 0))}};
}

void PlayerItem::setPlayer(QueuePlayer* player)
{
    m_player = player;
    if (!player)
        setPlaying(false);
    // The stream may have opened while no player was attached, and its Loaded report will not come
    // again.
    becomeReadyIfOpen();
}

void PlayerItem::setPlaying(bool playing)
{
    m_playing = playing;
    if (!playing || m_status == Status::Failed) {
        m_progressTimer.stop();
        return;
    }
    m_ended = false;
    // The stall clock starts afresh here, so time spent paused does not count as a stall.
    m_lastPosition = m_pipeline->position();
    m_sinceMove.start();
    m_progressTimer.start();
}

// Any change of position counts as progress, a seek backwards included; a stall needs stallMs()
// without change.
void PlayerItem::checkProgress()
{
    const qint64 position = m_pipeline->position();
    if (position != m_lastPosition) {
        m_lastPosition = position;
        m_sinceMove.start();
        setBufferEmpty(false);
        setLikelyToKeepUp(true);
    } else if (m_sinceMove.elapsed() >= stallMs() && !m_ended) {
        setBufferEmpty(true);
        setLikelyToKeepUp(false);
    }
}

void PlayerItem::becomeReadyIfOpen()
{
    if (!m_opened || !m_player || m_status != Status::Unknown)
        return;
    // Reported from the event loop, as the phone reports a change of status.
    Dispatch::mainAsync(this, [this] {
        // Checked again because the player may have left or the item failed since the call was
        // queued. Of two queued calls, the second finds the status already changed and does
        // nothing.
        if (!m_opened || !m_player || m_status != Status::Unknown)
            return;
        setStatus(Status::ReadyToPlay);
        setBufferEmpty(false);
        setLikelyToKeepUp(true);
        setBufferFull(m_pipeline->bufferProgress() >= 1.0f);
    });
}

void PlayerItem::onMediaStatus(media::Pipeline::MediaStatus status)
{
    using MediaStatus = media::Pipeline::MediaStatus;
    switch (status) {
    case MediaStatus::Loaded:
        m_opened = true;
        becomeReadyIfOpen();
        break;
    case MediaStatus::Stalled:
        setBufferEmpty(true);
        setLikelyToKeepUp(false);
        break;
    case MediaStatus::Buffering:
        setBufferFull(false);
        break;
    case MediaStatus::Buffered:
        if (m_status == Status::ReadyToPlay)
            setBufferFull(m_pipeline->bufferProgress() >= 1.0f);
        break;
    case MediaStatus::EndOfMedia: {
        if (m_status != Status::ReadyToPlay)
            break;
        const qint64 duration = m_pipeline->duration();
        // With a duration of 60000, an end at 57000 fails the item and one at 58500 is a normal
        // end. A stream without a duration cannot be judged and ends normally.
        if (duration > 0 && m_pipeline->position() < duration - kEarlyEndMs) {
            fail(MediaError::make(MediaError::kContentEnded));
            break;
        }
        // Settled before anyone is told, so that a player which starts the item again from its
        // handler does not have its timer stopped afterwards.
        m_ended = true;
        m_progressTimer.stop();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kPlayerItemDidPlayToEndTimeNotification), this);
        if (m_player)
            m_player->itemDidPlayToEnd(this);
        break;
    }
    case MediaStatus::Invalid:
        fail(media::errorOf(*m_pipeline));
        break;
    default:
        break;
    }
}

void PlayerItem::onError()
{
    fail(media::errorOf(*m_pipeline));
}

// A broken stream may report both an error and Invalid; only the first call counts. The error and
// the position are stored before statusChanged, so its slots can read both.
void PlayerItem::fail(const Error& error)
{
    if (m_status == Status::Failed)
        return;
    m_error = error;
    m_failedAt = m_pipeline->position();
    m_progressTimer.stop();
    // Pausing a stopped pipeline would start it over.
    if (m_pipeline->playbackState() == media::Pipeline::PlaybackState::Playing)
        m_pipeline->pause();
    setStatus(Status::Failed);
    if (m_player)
        m_player->itemDidFail(this);
}

void PlayerItem::setStatus(Status status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

// Like the two setters below, it stores the value before emitting, so a slot reads the new state.
// The signal carries old, then new; as equal values return early, the old one is the opposite.
void PlayerItem::setBufferEmpty(bool empty)
{
    if (m_bufferEmpty == empty)
        return;
    m_bufferEmpty = empty;
    emit playbackBufferEmptyChanged(!empty, empty);
}

void PlayerItem::setBufferFull(bool full)
{
    if (m_bufferFull == full)
        return;
    m_bufferFull = full;
    emit playbackBufferFullChanged(!full, full);
}

void PlayerItem::setLikelyToKeepUp(bool likely)
{
    if (m_likelyToKeepUp == likely)
        return;
    m_likelyToKeepUp = likely;
    emit playbackLikelyToKeepUpChanged(!likely, likely);
}

}  // namespace platform

#include "moc_PlayerItem.cpp"
