#pragma once
// The full-screen landscape player. Its class operations start every playback: by
// play record, by album id (the first feature video) or by video id, with the rights
// check of a feature video before the screen is presented modally over the caller.
// The screen streams the "high" definition (or the first one), resumes at the stored
// watch position, saves the position whenever it closes, and answers the bars, the
// gestures, the definition menu, the wireless route and the application's life
// cycle. It owns its views and timers, and each presentation owns its own request.
// Main thread.

#include "common/KPVideoPlayModel.h"
#include "player/KPDefinitionMenu.h"
#include "player/KPPlayerBottomView.h"
#include "player/KPPlayerLayerView.h"
#include "player/KPPlayerTitleView.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/media/MediaTime.h"
#include "platform/media/QueuePlayer.h"
#include "platform/net/Error.h"
#include "platform/ui/overlays/AlertView.h"

#include <QPointer>

#include <functional>
#include <optional>

class KPPlayerSwipeProgressView;

namespace platform {
class ImageView;
class Label;
}

class KPVideoPlayerViewController : public KPViewController,
                                    public KPPlayerLayerViewDelegate,
                                    public KPPlayerBottomViewDelegate,
                                    public KPPlayerTitleViewDelegate,
                                    public KPDefinitionMenuDelegate,
                                    public platform::AlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kCellularAlertTag = 65297;
    // Seconds.
    static constexpr double kBarsHideDelay = 5.0;
    static constexpr double kMenuHideDelay = 5.0;
    static constexpr double kAirplaySeekDelay = 2.0;
    static constexpr double kErrorExitDelay = 1.0;
    static constexpr double kFadeSeconds = 0.5;
    // Seconds of video one screen width of horizontal swipe travels.
    static constexpr double kSwipeSecondsPerWidth = 300;
    // Points of vertical swipe for the whole volume range.
    static constexpr double kSwipePointsPerVolume = 2000;

    using PresentBlock = std::function<void(bool granted)>;
    using KeyBlock = std::function<void(const QString& playKey)>;
    using FailBlock = std::function<void(const platform::Error& error)>;

    // --- class operations; presenter is the calling screen
    // A trailer at once; a feature video after the rights check grants a play key.
    static void presentPlayerViewController(KPViewController* presenter, const KPVideoPlayModel& videoPlayModel);
    // The same, telling block whether the rights check granted a key (before the
    // screen is presented); never called for a trailer. A play asked while a player is
    // on show opens none (and tells block nothing).
    static void presentPlayerViewController(KPViewController* presenter, const KPVideoPlayModel& videoPlayModel,
                                            PresentBlock block);
    // The album's first feature video. A reply no play record can come from (as the
    // album page judges a list), or a list without feature videos, is told in a tip.
    static void presentPlayerViewController_aid(KPViewController* presenter, const QString& aid);
    static void presentPlayerViewController_video(KPViewController* presenter, const QString& vid);
    // The rights check: success with the play key ("" when none was granted), or
    // failure with an error ready to show (the reply's "statusText" for a refusal, the
    // error model's text for a reply of another shape). Its reply is never stored. The
    // request belongs to owner and ends with it.
    static void checkPlayPermissionWithIds(const QString& aid, const QString& vid, KeyBlock success, FailBlock fail,
                                           QObject* owner);
    // The stream URL of a definition code of the record, or "" without one.
    [[nodiscard]] static QString streamUrl(const KPVideoPlayModel& videoModel, const QString& code);
    // The player on show, if any.
    [[nodiscard]] static KPVideoPlayerViewController* visiblePlayer();

    explicit KPVideoPlayerViewController(const KPVideoPlayModel& videoModel, QObject* parent = nullptr);
    ~KPVideoPlayerViewController() override;

    // Closes the player (saving the position) and runs block once it is dismissed.
    void setPushNotifationBlock(std::function<void()> block);

    [[nodiscard]] const KPVideoPlayModel& videoModel() const { return m_videoModel; }
    [[nodiscard]] qint64 selectDefinitionIndex() const { return m_selectDefinitionIndex; }
    [[nodiscard]] KPPlayerLayerView* playerView() const { return m_playerView; }
    [[nodiscard]] KPPlayerTitleView* titleView() const { return m_titleView; }
    [[nodiscard]] KPPlayerBottomView* bottomView() const { return m_bottomView; }
    [[nodiscard]] KPDefinitionMenu* definitionMenu() const { return m_definitionMenu; }
    [[nodiscard]] KPPlayerSwipeProgressView* swipeProgressView() const { return m_swipeProgressView; }
    [[nodiscard]] platform::Label* labelPrompt() const { return m_labelPrompt; }
    [[nodiscard]] platform::ImageView* airplayActiveImageView() const { return m_airplayActiveImageView; }
    [[nodiscard]] bool activityAirplay() const { return m_activityAirplay; }
    [[nodiscard]] double currentDuration() const { return m_current_duration; }
    [[nodiscard]] bool hasExited() const { return m_exited; }

    void playeHighDefinitionVideo();
    void changeDefinitionUrl(const QString& url);
    void playVideo();
    void pauseVideo();
    void exitVideoPlayer(std::function<void()> block = {});
    // Saves the position reached (not for trailers, nor at 0 s).
    void handleViewingRecord();
    void syncScrubber();
    [[nodiscard]] platform::MediaTime playerItemDuration() const;

    void showControlBarAutoHide();
    void hideControlBarAfterDelay();
    void hideDefinitionMenu();
    void seekAirplayPlayTimeWithRecord();

    // --- view life cycle
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    [[nodiscard]] bool shouldAutorotate() const override { return true; }
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;
    [[nodiscard]] bool shouldAutorotateToInterfaceOrientation(int orientation) const override;
    [[nodiscard]] int preferredInterfaceOrientationForPresentation() const override;

    // --- the surface
    void videoLoadFinished() override;
    void videoDidPlay() override;
    void videoDidEndAll(platform::PlayerItem* item) override;
    void videoPlayError(const platform::Error& error) override;
    void videoDidTap() override;
    void startSwipe() override;
    void swipingDirection(quint64 direction, double offset) override;
    void swipedDirection(quint64 direction, double offset) override;
    void swipingCanceled(quint64 direction) override;

    // --- the control bar
    void playVideoAction() override;
    void pauseVideoAction() override;
    void didPauseManually() override;
    void beginDragging() override;
    void progressChanging(double value) override;
    void progressDidChanged(double value) override;
    void endDragging() override;
    void changDefinitionAction() override;

    // --- the title bar and the menu
    void tapBackButton() override;
    void airplayConnectedAction(bool connected, bool mirroring) override;
    void changeDefinition(qint64 index) override;

    // --- the cellular prompt
    void alertViewClickedButtonAtIndex(platform::AlertView* alertView, int buttonIndex) override;

private:
    void loadTitleView();
    void loadPlayerSurface();
    void loadVideoPlayerSubviews();
    void invokeCorePlay();
    void addTimeObserver();
    void removeTimeObserver();
    void restartBarTimer();
    void cancelBarTimer();
    void increasePlayProgress(double offset);
    void decreasePlayProgress(double offset);
    void finishedIncreasePlayProgress(double offset);
    void finishedDecreasePlayProgress(double offset);
    void increaseVolume(double offset);
    void decreaseVolume(double offset);
    void showSwipeTarget(double offset, bool forward);
    void seekAndPlay(const platform::MediaTime& target);
    void failAndExit(const QString& tip);
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    [[nodiscard]] platform::QueuePlayer* player() const;
    [[nodiscard]] double landscapeWidth() const;
    [[nodiscard]] double landscapeHeight() const;

    KPPlayerLayerView* m_playerView = nullptr;
    KPPlayerTitleView* m_titleView = nullptr;
    KPPlayerBottomView* m_bottomView = nullptr;
    QPointer<KPDefinitionMenu> m_definitionMenu;
    KPPlayerSwipeProgressView* m_swipeProgressView = nullptr;
    platform::Label* m_labelPrompt = nullptr;
    platform::ImageView* m_airplayActiveImageView = nullptr;
    double m_restoreAfterScrubbingRate = 0;
    KPVideoPlayModel m_videoModel;
    bool m_activityAirplay = false;
    double m_current_duration = 0;
    // A swipe of this screen worked out a target (the duration was known).
    bool m_hasSwipeTarget = false;
    std::optional<double> m_volumeAtSwipeStart;
    qint64 m_selectDefinitionIndex = 0;
    bool m_isResginActive = false;
    bool m_airplaySeekRcordTime = false;
    std::optional<platform::QueuePlayer::ObserverToken> m_timeObserver;
    // The size of the screen's view when it was built (portrait): W is its height.
    QSizeF m_builtSize;
    bool m_started = false;
    bool m_awaitingCellularAnswer = false;
    bool m_exited = false;
    QPointer<platform::AlertView> m_cellularAlert;
    platform::Clock::Handle m_barTimer = 0;
    platform::Clock::Handle m_menuTimer = 0;
    platform::Clock::Handle m_airplayTimer = 0;
    platform::Clock::Handle m_errorExitTimer = 0;
};
