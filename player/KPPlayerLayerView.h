#pragma once
// The video surface of the full-screen player: it turns a stream URL into an asset,
// plays it through a queue player, shows the loading animation while the stream is
// prepared and the buffering indicator while playback waits for data, and turns raw
// touches into a tap and swipes with a direction and a distance. It reports all of
// it to its delegate (the player screen) and decides nothing itself. Owned by the
// screen's view; main thread.
//
// Only http and https URLs are played: a stream URL comes from the service, which
// must never make the player open a file of the device.

#include "common/KPVideoPlayModel.h"
#include "ui/KPWeakDelegate.h"

#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerLayerView.h"
#include "platform/net/Error.h"

#include <QList>
#include <QPointF>
#include <QPointer>

#include <memory>
#include <vector>

namespace platform {
class QueuePlayer;
class TapGestureRecognizer;
class UrlAsset;
}

class KPPlayerLoadingView;
class KPSloganLoadingView;

// Swipe directions.
enum KPSwipeDirection : quint64 {
    KPSwipeNone = 0,
    KPSwipeRight = 1,
    KPSwipeLeft = 2,
    KPSwipeUp = 4,
    KPSwipeDown = 8,
};

// Every message optional.
class KPPlayerLayerViewDelegate {
public:
    virtual ~KPPlayerLayerViewDelegate() = default;
    // An item reported ready to play for the first time after a load.
    virtual void videoLoadFinished() {}
    // The player's rate rose above 0.
    virtual void videoDidPlay() {}
    // The last item of the queue played to its end.
    virtual void videoDidEndAll(platform::PlayerItem*) {}
    // The stream could not be prepared or played (once per load).
    virtual void videoPlayError(const platform::Error&) {}
    virtual void videoDidTap() {}
    virtual void startSwipe() {}
    // offset: whole points travelled along the swipe's axis.
    virtual void swipingDirection(quint64, double) {}
    virtual void swipedDirection(quint64, double) {}
    virtual void swipingCanceled(quint64) {}
};

class KPPlayerLayerView : public platform::PlayerLayerView {
    Q_OBJECT
public:
    // Travel (points) a touch must pass before it counts as a swipe.
    static constexpr int kSwipeThreshold = 15;
    // Delay (seconds) before a stream that could not be prepared is reported.
    static constexpr double kPrepareFailureDelay = 1.5;

    explicit KPPlayerLayerView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPPlayerLayerView() override;

    // The stream to play next; a player that stands at a valid time keeps it in
    // currentTime() for the owner.
    void changePlayURL(const QString& url);
    // Prepares the stream, or plays it once the player is ready.
    void play();
    void pause();
    [[nodiscard]] bool isPlaying() const;
    // The current item's duration once it is ready, else the invalid time.
    [[nodiscard]] platform::MediaTime playerItemDuration() const;
    [[nodiscard]] QList<platform::MediaTimeRange> loadedTimeRanges() const;

    [[nodiscard]] platform::QueuePlayer* queuePlayer() const { return m_player; }
    [[nodiscard]] const QList<platform::PlayerItem*>& playerItems() const { return m_playerItems; }
    [[nodiscard]] platform::MediaTime currentTime() const { return m_currentTime; }
    void setCurrentTime(const platform::MediaTime& time) { m_currentTime = time; }
    [[nodiscard]] bool loadViewingRecord() const { return m_loadViewingRecord; }
    void setLoadViewingRecord(bool load) { m_loadViewingRecord = load; }
    [[nodiscard]] bool isPausedManually() const { return m_isPausedManually; }
    void setIsPausedManually(bool paused) { m_isPausedManually = paused; }
    [[nodiscard]] const KPVideoPlayModel& videoModel() const { return m_videoModel; }
    void setVideoModel(const KPVideoPlayModel& model) { m_videoModel = model; }
    [[nodiscard]] QString currentPlayURL() const { return m_currentPlayURL; }
    [[nodiscard]] KPPlayerLayerViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPPlayerLayerViewDelegate* delegate) { m_delegate.reset(delegate); }

    [[nodiscard]] KPPlayerLoadingView* loadingView() const { return m_loadingView; }
    [[nodiscard]] KPSloganLoadingView* sloganLoadingView() const { return m_sloganLoadingView; }
    [[nodiscard]] bool isLoaded() const { return m_load; }

    void touchesBegan(const platform::Touch& touch) override;
    void touchesMoved(const platform::Touch& touch) override;
    void touchesEnded(const platform::Touch& touch) override;
    void touchesCancelled(const platform::Touch& touch) override;

private:
    void preparePlayAsset(platform::UrlAsset* asset, const QStringList& keys);
    void assetFailedToPrepareForPlayback(const platform::Error& error);
    void playerItemDidPlayToEndTime(QObject* item);
    void observeItem(platform::PlayerItem* item);
    void itemStatusChanged(platform::PlayerItem* item, platform::PlayerItem::Status status);
    void rateChanged(double rate);
    void bufferWentEmpty();
    void reportError(const platform::Error& error);
    void startBufferingIndicator();
    void stopBufferingIndicator();
    void stopLoadingAnimation();
    void dropItems();
    void videoDidPlay();
    [[nodiscard]] QPointF travel(const platform::Touch& touch) const;

    KPPlayerLoadingView* m_loadingView = nullptr;
    KPSloganLoadingView* m_sloganLoadingView = nullptr;
    std::vector<std::unique_ptr<platform::UrlAsset>> m_assetArray;
    QList<platform::PlayerItem*> m_playerItems;
    bool m_load = false;
    bool m_loadToPlay = false;
    bool m_errorReported = false;
    QPointF m_startPoint;
    quint64 m_swipeDirection = KPSwipeNone;
    bool m_loadViewingRecord = true;
    bool m_isPausedManually = false;
    platform::QueuePlayer* m_player = nullptr;
    KPWeakDelegate<KPPlayerLayerViewDelegate> m_delegate;
    QString m_currentPlayURL;
    KPVideoPlayModel m_videoModel;
    platform::MediaTime m_currentTime = platform::MediaTime::zero();
};
