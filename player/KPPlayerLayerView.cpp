/*
 * Loads a stream address, plays it through a queue player and turns touches into swipe messages.
 * changePlayURL only stores the address; the first play() loads the asset, preparePlayAsset builds
 * the items and the player, and the delegate hears videoLoadFinished when an item becomes ready. A
 * further play() then starts the playback. m_load tells the two uses of play() apart, and clearing
 * it after an error or at the end makes the next call load afresh. Failures meet in reportError,
 * which lets one through per load.
 */
#include "player/KPPlayerLayerView.h"

#include "player/KPPlayerLoadingView.h"
#include "player/KPSloganLoadingView.h"
#include "service/KPUtility.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/MediaError.h"
#include "platform/media/QueuePlayer.h"
#include "platform/media/UrlAsset.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/views/Touch.h"

#include <QUrl>

#include <cmath>

namespace {

// Both values are loaded before an item is made, and preparePlayAsset checks the same list.
const QStringList kAssetKeys{QStringLiteral("tracks"), QStringLiteral("playable")};
constexpr double kSloganWidth = 84;
constexpr double kSloganHeight = 22;

bool isNetworkStream(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

KPPlayerLayerView::KPPlayerLayerView(const QRectF& frame, platform::View* superview)
    : platform::PlayerLayerView(frame, superview)
{
    setBackgroundColor(Qt::black);
    const QRectF b = bounds();
    m_loadingView = new KPPlayerLoadingView(b, this);
    m_loadingView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    // Centred on whole points: a width of 375 gives (375 - 84) / 2 = 145.5, rounded up to 146.
    m_sloganLoadingView = new KPSloganLoadingView(QRectF(std::ceil((frame.width() - kSloganWidth) / 2),
                                                         std::ceil((frame.height() - kSloganHeight) / 2),
                                                         kSloganWidth, kSloganHeight),
                                                  this);
    m_sloganLoadingView->setUserInteractionEnabled(false);
    addGestureRecognizer(new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) {
        if (auto* d = m_delegate.get())
            d->videoDidTap();
    }));
    // The observation names no sender, so playerItemDidPlayToEndTime has to pick out this view's
    // own item.
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(platform::kPlayerItemDidPlayToEndTimeNotification), this,
        [this](const QVariantMap&, QObject* sender) { playerItemDidPlayToEndTime(sender); });
}

KPPlayerLayerView::~KPPlayerLayerView()
{
    // Callbacks are cut before the items go, since emptying the player could otherwise report a
    // rate change to a view being destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_delegate.reset(nullptr);
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    dropItems();
    setPlayer(nullptr);
}

void KPPlayerLayerView::changePlayURL(const QString& url)
{
    m_currentPlayURL = url;
    // The next play() loads the new address instead of resuming the old items. Nothing is loaded
    // or stopped here.
    m_load = false;
    if (m_player) {
        // Keeps the position reached so far; an invalid time leaves the earlier value in place.
        const platform::MediaTime now = m_player->currentTime();
        if (now.isValid())
            m_currentTime = now;
    }
}

void KPPlayerLayerView::play()
{
    if (m_load) {
        // A call made before the player is ready does nothing and is not remembered, so the caller
        // has to call again.
        if (!m_player || m_player->status() != platform::QueuePlayer::Status::ReadyToPlay)
            return;
        stopLoadingAnimation();
        m_player->play();
        return;
    }
    m_assetArray.clear();
    if (KPUtility::isEmptyString(m_currentPlayURL))
        return;
    // Each load may report one error of its own.
    m_errorReported = false;
    const QUrl url(m_currentPlayURL);
    if (!isNetworkStream(url)) {
        // The delay lets play() return first. Reported at once, the failure would stop the loading
        // animation before the lines below start it, and it would then keep running.
        platform::Dispatch::after(kPrepareFailureDelay, this, [this, url] {
            assetFailedToPrepareForPlayback(
                platform::MediaError::make(platform::MediaError::kUnsupportedURL, url.toString()));
        });
    } else {
        m_assetArray.push_back(std::make_unique<platform::UrlAsset>(url, true));
        platform::UrlAsset* asset = m_assetArray.back().get();
        asset->loadValuesAsynchronously(kAssetKeys, [this, asset] {
            // A later URL may have replaced the asset meanwhile.
            if (m_assetArray.empty() || m_assetArray.back().get() != asset)
                return;
            // Set before preparing, because observing an item can report a failure at once and
            // clear the flag; setting it afterwards would undo that.
            m_load = true;
            preparePlayAsset(asset, kAssetKeys);
            m_loadToPlay = true;
        });
    }
    // After the stream is asked for: the animation's pictures load meanwhile.
    m_sloganLoadingView->setHidden(false);
    m_sloganLoadingView->startAnimation();
}

void KPPlayerLayerView::preparePlayAsset(platform::UrlAsset* asset, const QStringList& keys)
{
    // Every key is checked before anything is replaced, so a failed or cancelled one leaves the
    // present items and player as they are. The error is copied into the delayed call because the
    // local one is gone by then.
    for (const QString& key : keys) {
        platform::Error error;
        const platform::UrlAsset::KeyStatus status = asset->statusOfValue(key, &error);
        if (status == platform::UrlAsset::KeyStatus::Failed || status == platform::UrlAsset::KeyStatus::Cancelled) {
            platform::Dispatch::after(kPrepareFailureDelay, this,
                                      [this, error] { assetFailedToPrepareForPlayback(error); });
            return;
        }
    }
    dropItems();
    for (const auto& each : m_assetArray) {
        auto* item = new platform::PlayerItem(each.get(), this);
        m_playerItems.append(item);
        observeItem(item);
    }
    // The player is made once and kept for later streams, so its signal is connected a single
    // time. The signal covers only later changes, so the starting rate is passed on by hand.
    if (!m_player) {
        m_player = new platform::QueuePlayer(m_playerItems, this);
        setPlayer(m_player);
        connect(m_player, &platform::QueuePlayer::rateChanged, this, [this](double rate) { rateChanged(rate); });
        rateChanged(m_player->rate());
    } else {
        m_player->removeAllItems();
        for (platform::PlayerItem* item : std::as_const(m_playerItems))
            m_player->appendItem(item);
    }
}

void KPPlayerLayerView::observeItem(platform::PlayerItem* item)
{
    connect(item, &platform::PlayerItem::statusChanged, this,
            [this, item](platform::PlayerItem::Status status) { itemStatusChanged(item, status); });
    // Only the change to empty starts the indicator; it is stopped by the separate signal that
    // playback is likely to keep up.
    connect(item, &platform::PlayerItem::playbackBufferEmptyChanged, this, [this](bool, bool empty) {
        if (empty)
            bufferWentEmpty();
    });
    connect(item, &platform::PlayerItem::playbackLikelyToKeepUpChanged, this, [this](bool, bool likely) {
        if (likely)
            stopBufferingIndicator();
    });
    // The status is reported once at once, as the phone does when the observation begins.
    itemStatusChanged(item, item->status());
}

void KPPlayerLayerView::dropItems()
{
    for (platform::PlayerItem* item : std::as_const(m_playerItems)) {
        // Disconnected first, so that removal cannot send a late status to this view. deleteLater
        // keeps the item valid for a signal handler of its own that may still be running.
        disconnect(item, nullptr, this, nullptr);
        if (m_player)
            m_player->removeItem(item);
        item->deleteLater();
    }
    m_playerItems.clear();
}

void KPPlayerLayerView::itemStatusChanged(platform::PlayerItem* item, platform::PlayerItem::Status status)
{
    if (status == platform::PlayerItem::Status::Failed) {
        assetFailedToPrepareForPlayback(item->error());
    } else if (status == platform::PlayerItem::Status::ReadyToPlay && m_loadToPlay) {
        // Cleared before the delegate is called, so a second ready status in the same load is not
        // announced again.
        m_loadToPlay = false;
        if (auto* d = m_delegate.get())
            d->videoLoadFinished();
    }
}

void KPPlayerLayerView::rateChanged(double rate)
{
    if (rate > 0) {
        videoDidPlay();
        return;
    }
    // A rate of zero without an item error is an ordinary stop and sends nothing. With an error,
    // m_load is cleared so that the next play() loads the stream again.
    platform::PlayerItem* current = m_player ? m_player->currentItem() : nullptr;
    if (current && !current->error().isNull()) {
        stopBufferingIndicator();
        m_load = false;
        reportError(current->error());
    }
}

void KPPlayerLayerView::videoDidPlay()
{
    m_isPausedManually = false;
    if (auto* d = m_delegate.get())
        d->videoDidPlay();
}

void KPPlayerLayerView::bufferWentEmpty()
{
    // The loading animation already says that the stream is on its way.
    if (m_sloganLoadingView->isAnimating() || !isPlaying())
        return;
    startBufferingIndicator();
}

void KPPlayerLayerView::assetFailedToPrepareForPlayback(const platform::Error& error)
{
    // The rate must be read before the pause below, which would bring it to zero. If the player is
    // still running, for instance on earlier items, m_load stays set here.
    if (!m_player || m_player->rate() == 0)
        m_load = false;
    if (m_player)
        m_player->pause();
    stopBufferingIndicator();
    stopLoadingAnimation();
    reportError(error);
}

void KPPlayerLayerView::reportError(const platform::Error& error)
{
    // An item's failure and the rate falling with it are one failure.
    if (m_errorReported)
        return;
    m_errorReported = true;
    stopLoadingAnimation();
    if (auto* d = m_delegate.get())
        d->videoPlayError(error);
}

void KPPlayerLayerView::playerItemDidPlayToEndTime(QObject* item)
{
    // Ends of earlier items in the queue, and of items played elsewhere, are ignored.
    if (m_playerItems.isEmpty() || item != m_playerItems.last())
        return;
    // The stream is finished, so play() after this loads the address again.
    m_load = false;
    m_isPausedManually = false;
    auto* d = m_delegate.get();
    if (!d)
        return;
    stopBufferingIndicator();
    d->videoDidEndAll(m_playerItems.last());
}

void KPPlayerLayerView::pause()
{
    // m_load is left alone, so play() resumes the same items without loading.
    if (m_player)
        m_player->pause();
    stopBufferingIndicator();
}

bool KPPlayerLayerView::isPlaying() const
{
    return m_player && m_player->rate() > 0;
}

platform::MediaTime KPPlayerLayerView::playerItemDuration() const
{
    platform::PlayerItem* item = m_player ? m_player->currentItem() : nullptr;
    // The duration counts only once the item is ready; until then callers get an invalid time and
    // must test for it.
    if (!item || item->status() != platform::PlayerItem::Status::ReadyToPlay)
        return platform::MediaTime::invalid();
    return item->duration();
}

QList<platform::MediaTimeRange> KPPlayerLayerView::loadedTimeRanges() const
{
    platform::PlayerItem* item = m_player ? m_player->currentItem() : nullptr;
    return item ? item->loadedTimeRanges() : QList<platform::MediaTimeRange>();
}

void KPPlayerLayerView::startBufferingIndicator()
{
    m_loadingView->startAnimation();
}

void KPPlayerLayerView::stopBufferingIndicator()
{
    m_loadingView->stopAnimation();
}

void KPPlayerLayerView::stopLoadingAnimation()
{
    m_sloganLoadingView->stopAnimation();
    m_sloganLoadingView->setHidden(true);
}

QPointF KPPlayerLayerView::travel(const platform::Touch& touch) const
{
    // Measured from where the touch began, not from the last move, so the distances sent to the
    // delegate are totals.
    return touch.locationInView(this) - m_startPoint;
}

void KPPlayerLayerView::touchesBegan(const platform::Touch& touch)
{
    m_swipeDirection = KPSwipeNone;
    m_startPoint = touch.locationInView(this);
    // Sent for every touch, including one that turns out to be a tap.
    if (auto* d = m_delegate.get())
        d->startSwipe();
}

void KPPlayerLayerView::touchesMoved(const platform::Touch& touch)
{
    const QPointF t = travel(touch);
    // The larger distance picks the axis, and a tie counts as horizontal. A travel of (60.7,
    // -20.2) gives 60 and 20, so if 60 is over the threshold the delegate gets KPSwipeRight with
    // 60.
    const int ax = int(std::fabs(t.x()));
    const int ay = int(std::fabs(t.y()));
    auto* d = m_delegate.get();
    if (ax >= ay) {
        // Once a swipe is vertical, sideways travel is ignored until the touch ends, and the
        // branch below does the reverse. Within an axis the direction may still flip, as from
        // right to left.
        if (ax <= kSwipeThreshold || m_swipeDirection == KPSwipeUp || m_swipeDirection == KPSwipeDown)
            return;
        m_swipeDirection = t.x() > kSwipeThreshold ? KPSwipeRight : KPSwipeLeft;
        if (d)
            d->swipingDirection(m_swipeDirection, ax);
    } else {
        if (ay <= kSwipeThreshold || m_swipeDirection == KPSwipeRight || m_swipeDirection == KPSwipeLeft)
            return;
        m_swipeDirection = t.y() > kSwipeThreshold ? KPSwipeDown : KPSwipeUp;
        if (d)
            d->swipingDirection(m_swipeDirection, ay);
    }
}

void KPPlayerLayerView::touchesEnded(const platform::Touch& touch)
{
    const QPointF t = travel(touch);
    auto* d = m_delegate.get();
    // The axis settled during the moves decides, whatever the final distance: a right swipe
    // brought back to 3 points from its start is sent as KPSwipeRight with 3. A touch that never
    // passed the threshold sends nothing.
    if (d && (m_swipeDirection == KPSwipeRight || m_swipeDirection == KPSwipeLeft))
        d->swipedDirection(m_swipeDirection, int(std::fabs(t.x())));
    else if (d && (m_swipeDirection == KPSwipeUp || m_swipeDirection == KPSwipeDown))
        d->swipedDirection(m_swipeDirection, int(std::fabs(t.y())));
    m_swipeDirection = KPSwipeNone;
}

void KPPlayerLayerView::touchesCancelled(const platform::Touch& touch)
{
    const QPointF t = travel(touch);
    const int ax = int(std::fabs(t.x()));
    const int ay = int(std::fabs(t.y()));
    auto* d = m_delegate.get();
    // Unlike a normal end, the direction is worked out afresh from the final travel, even across
    // the axis settled earlier. Below the threshold the direction from the moves is kept.
    if (ax >= ay && ax > kSwipeThreshold) {
        m_swipeDirection = t.x() > kSwipeThreshold ? KPSwipeRight : KPSwipeLeft;
        if (d)
            d->swipedDirection(m_swipeDirection, ax);
    } else if (ay > ax && ay > kSwipeThreshold) {
        m_swipeDirection = t.y() > kSwipeThreshold ? KPSwipeDown : KPSwipeUp;
        if (d)
            d->swipedDirection(m_swipeDirection, ay);
    }
    // Follows any swipedDirection sent above, and is sent even when no swipe was recognised, with
    // KPSwipeNone.
    if (d)
        d->swipingCanceled(m_swipeDirection);
    m_swipeDirection = KPSwipeNone;
}

#include "moc_KPPlayerLayerView.cpp"
