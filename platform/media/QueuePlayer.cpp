/*
 * Plays a queue by keeping one item current and wiring that item's pipeline to the audio output,
 * the frame signal and the rate. When the current item changes, setCurrent() unhooks the old
 * pipeline before it hooks up the new one. Rate changes pass through changeRate(), which signals
 * and runs the observers only if the value differs. Seeks carry a serial number, so the queued end
 * of an earlier seek does nothing once a newer one has begun. Items report back through
 * itemDidPlayToEnd() and itemDidFail().
 */
#include "platform/media/QueuePlayer.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/SystemVolume.h"

#include <QTimer>

#include <vector>

namespace platform {

QueuePlayer::QueuePlayer(const QList<PlayerItem*>& items, QObject* parent) : QObject(parent)
{
    // Made before the items go in, because inserting the first one makes it current and hands this
    // output to its pipeline.
    m_audio = media::makeAudioOutput();
    if (m_audio) {
        m_audio->setVolume(float(SystemVolume::shared().volume()));
        connect(&SystemVolume::shared(), &SystemVolume::volumeChanged, this,
                [this](double volume) { m_audio->setVolume(float(volume)); });
    }
    for (PlayerItem* item : items)
        insertItem(item, nullptr);
}

QueuePlayer::~QueuePlayer()
{
    finishSeek(false);
    // The items are not owned and may live on, so their pipeline must let go of the frame handler,
    // which captures this, and of m_audio before both are gone.
    setCurrent(nullptr);
}

QList<PlayerItem*> QueuePlayer::items() const
{
    QList<PlayerItem*> out;
    for (const QPointer<PlayerItem>& item : m_items) {
        if (item)
            out.append(item);
    }
    return out;
}

PlayerItem* QueuePlayer::currentItem() const
{
    return m_current;
}

void QueuePlayer::insertItem(PlayerItem* item, PlayerItem* afterItem)
{
    if (!item || items().contains(item))
        return;
    qsizetype at = m_items.size();
    // Inserting C after A into [A, B] gives [A, C, B]; with afterItem null or not in the queue, C
    // goes to the end.
    if (afterItem) {
        const qsizetype index = m_items.indexOf(afterItem);
        if (index >= 0)
            at = index + 1;
    }
    m_items.insert(at, item);
    connect(item, &QObject::destroyed, this, [this, item] {
        // A QPointer already reads null when destroyed is emitted, so the dead item is found as a
        // null entry, and a null m_current can mean that the current item was the one that died.
        m_items.removeAll(nullptr);
        if (!m_current || m_current == item)
            setCurrent(items().value(0));
    });
    if (!m_current)
        setCurrent(item);
}

void QueuePlayer::removeItem(PlayerItem* item)
{
    if (!item)
        return;
    // Read before the queue changes; setCurrent() then takes the first item left, or null when the
    // queue is empty.
    const bool wasCurrent = item == m_current;
    m_items.removeAll(item);
    disconnect(item, &QObject::destroyed, this, nullptr);
    if (wasCurrent)
        setCurrent(items().value(0));
}

void QueuePlayer::removeAllItems()
{
    for (PlayerItem* item : items())
        disconnect(item, &QObject::destroyed, this, nullptr);
    m_items.clear();
    setCurrent(nullptr);
}

void QueuePlayer::advanceToNextItem()
{
    if (m_current)
        removeItem(m_current);
}

void QueuePlayer::setCurrent(PlayerItem* item)
{
    if (m_current == item)
        return;
    // A pending seek belongs to the old item, so it ends as unfinished before the switch.
    finishSeek(false);
    if (PlayerItem* old = m_current) {
        if (media::Pipeline* pipeline = old->pipeline()) {
            if (pipeline->playbackState() == media::Pipeline::PlaybackState::Playing)
                pipeline->pause();
            pipeline->setFrameHandler({});
            pipeline->setAudioOutput(nullptr);
        }
        old->setPlayer(nullptr);
    }
    m_current = item;
    m_frame = VideoFrame();
    if (item) {
        media::Pipeline* pipeline = item->pipeline();
        // Each pipeline draws into its own sink; the player shows the current one's.
        m_frame = pipeline->videoFrame();
        pipeline->setFrameHandler([this](const VideoFrame& frame) {
            m_frame = frame;
            emit videoFrameChanged(frame);
        });
        pipeline->setAudioOutput(m_audio.get());
        item->setPlayer(this);
        // The rate belongs to the player and carries over: an item that becomes current while the
        // rate is above 0 starts at once, unless it has failed.
        if (m_rate > 0 && item->status() != PlayerItem::Status::Failed) {
            pipeline->setPlaybackRate(m_rate);
            pipeline->play();
            item->setPlaying(true);
        }
    }
    emit currentItemChanged(item);
}

QueuePlayer::Status QueuePlayer::status() const
{
    if (!m_current)
        return Status::Unknown;
    switch (m_current->status()) {
    case PlayerItem::Status::ReadyToPlay: return Status::ReadyToPlay;
    case PlayerItem::Status::Failed: return Status::Failed;
    default: return Status::Unknown;
    }
}

void QueuePlayer::setRate(double rate)
{
    // Negative rates and NaN both fail the comparison and become 0, which pauses.
    rate = rate > 0 ? rate : 0;
    PlayerItem* item = m_current;
    if (item && item->status() == PlayerItem::Status::Failed)
        rate = 0;
    if (item) {
        media::Pipeline* pipeline = item->pipeline();
        if (rate > 0) {
            if (pipeline->playbackRate() != rate)
                pipeline->setPlaybackRate(rate);
            pipeline->play();
            item->setPlaying(true);
        } else {
            // Pausing a stopped pipeline (ended, failed) would start it over.
            if (pipeline->playbackState() == media::Pipeline::PlaybackState::Playing)
                pipeline->pause();
            item->setPlaying(false);
        }
    }
    // Also reached without a current item: the rate is kept and setCurrent() applies it to the
    // next item inserted.
    changeRate(rate);
}

void QueuePlayer::changeRate(double rate)
{
    if (m_rate == rate)
        return;
    // Stored before the signal, so a slot that calls rate() sees the new value.
    m_rate = rate;
    emit rateChanged(rate);
    notifyObservers();
}

MediaTime QueuePlayer::currentTime() const
{
    return m_current ? m_current->currentTime() : MediaTime::invalid();
}

void QueuePlayer::seekToTime(const MediaTime& time, SeekCompletion completion)
{
    // The earlier seek's completion hears false before the new one is stored.
    finishSeek(false);
    m_seekCompletion = std::move(completion);
    const quint64 serial = ++m_seekSerial;
    if (!m_current || !time.isNumeric()) {
        Dispatch::mainAsync(this, [this, serial] {
            if (serial == m_seekSerial)
                finishSeek(false);
        });
        return;
    }
    // Standing there already: a seek would only flush what the back end prepared.
    const qint64 target = std::max<qint64>(0, time.milliseconds());
    if (target != m_current->pipeline()->position())
        m_current->pipeline()->setPosition(target);
    Dispatch::mainAsync(this, [this, serial] {
        // With two seeks in one turn, the first queued call carries serial 1 while m_seekSerial is
        // already 2, so it must not complete the second seek.
        if (serial != m_seekSerial)
            return;
        finishSeek(true);
        notifyObservers();
    });
}

void QueuePlayer::seekToTime(const MediaTime& time, const MediaTime&, const MediaTime&, SeekCompletion completion)
{
    seekToTime(time, std::move(completion));
}

void QueuePlayer::finishSeek(bool finished)
{
    // The member is emptied before the call, so a completion may start another seek without its
    // own completion being lost or run twice.
    if (auto completion = std::exchange(m_seekCompletion, {}))
        completion(finished);
}

QueuePlayer::ObserverToken QueuePlayer::addPeriodicTimeObserver(const MediaTime& interval, QObject* context,
                                                                std::function<void(const MediaTime&)> block)
{
    const ObserverToken token = m_nextToken++;
    auto* timer = new QTimer(this);
    // At least 10 ms: an interval of 1 ms ticks every 10.
    timer->setInterval(int(std::max<qint64>(10, interval.milliseconds())));
    connect(timer, &QTimer::timeout, this, [this, token] {
        const auto it = m_observers.find(token);
        // The timer keeps running while paused; its ticks just do nothing until the rate is above
        // 0 again.
        if (it == m_observers.end() || m_rate <= 0)
            return;
        if (!it->second.context) {
            removeTimeObserver(token);
            return;
        }
        // Called through a copy, since the block may remove its own observer and with it the
        // stored function.
        auto block = it->second.block;
        block(currentTime());
    });
    m_observers[token] = Observer{context, std::move(block), timer};
    timer->start();
    return token;
}

void QueuePlayer::removeTimeObserver(ObserverToken token)
{
    const auto it = m_observers.find(token);
    if (it == m_observers.end())
        return;
    // Deleted later because this can run inside the timer's own timeout.
    it->second.timer->deleteLater();
    m_observers.erase(it);
}

void QueuePlayer::notifyObservers()
{
    // The blocks may add or remove observers, so the tokens are gathered first and each is looked
    // up again before its call.
    std::vector<ObserverToken> tokens;
    for (const auto& entry : m_observers)
        tokens.push_back(entry.first);
    for (ObserverToken token : tokens) {
        const auto it = m_observers.find(token);
        if (it == m_observers.end() || !it->second.context)
            continue;
        auto block = it->second.block;
        block(currentTime());
    }
}

void QueuePlayer::itemDidPlayToEnd(PlayerItem* item)
{
    if (item != m_current)
        return;
    item->setPlaying(false);
    // The follower is looked up before removeItem() shifts the queue. With [A, B] at rate 1, the
    // end of A makes B current and playing and the rate stays 1; with A alone it drops to 0.
    const qsizetype index = m_items.indexOf(item);
    PlayerItem* next = index >= 0 && index + 1 < m_items.size() ? m_items.at(index + 1).data() : nullptr;
    removeItem(item);
    if (!next)
        changeRate(0);
}

void QueuePlayer::itemDidFail(PlayerItem* item)
{
    // The failed item stays in the queue and current, so status() goes on reporting the failure
    // until it is removed.
    if (item == m_current)
        changeRate(0);
}

}  // namespace platform

#include "moc_QueuePlayer.cpp"
