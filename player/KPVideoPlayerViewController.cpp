/*
 * Runs the full-screen video player, from the request to open one to the way out. The class
 * operations turn an album id, a video id or a ready model into a presented controller; a film
 * that is not a trailer must first obtain a play key, which ends up in the stream's query. Once
 * loaded, the controller is the delegate of the picture surface, the two bars and the definition
 * menu, and their callbacks steer the queue player that the surface hands out. `m_started` lets
 * the first stream start once, and `m_exited` marks a controller that has been torn down. Leaving
 * goes through `exitVideoPlayer`, which saves the position, stops timers and observers and clears
 * the view pointers, so late callbacks have to test those before use.
 */
#include "player/KPVideoPlayerViewController.h"

#include "common/KPVideoListModel.h"
#include "player/KPPlayerSwipeProgressView.h"
#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserInfo.h"
#include "service/KPUtility.h"
#include "service/KPWatchingRecordManager.h"
#include "ui/KPHubView.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/SystemVolume.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kPageName = QStringLiteral("VideoPlayerView");
const QString kHigh = QStringLiteral("high");

constexpr double kPromptFontSize = 14;
// The trailer notice ends where the title bar's AirPlay button does, clear of the
// screen's edge.
constexpr double kPromptRightInset = 12;
constexpr double kSwipeOverlayWidth = 145;
constexpr double kSwipeOverlayHeight = 95;
constexpr double kAirplayPictureWidth = 120;
constexpr double kAirplayPictureHeight = 91;

// The players on show, newest last.
QList<QPointer<KPVideoPlayerViewController>>& players()
{
    // The entries are weak: a player that is deleted turns null here, and `visiblePlayer` sweeps
    // such entries out. No lock guards the list, so access has to stay on one thread.
    static QList<QPointer<KPVideoPlayerViewController>> list;
    return list;
}

QString unavailableTip()
{
    return QStringLiteral("该视频暂时无法播放");
}

QString noFeatureTip()
{
    return QStringLiteral("暂无可播放的正片");
}

// A refusal in the reply envelope, ready to show.
platform::Error envelopeError(const QJsonValue& reply)
{
    // A reply that is not an object turns into an empty one here, so a malformed answer still gets
    // a text to show: the localized fallback below.
    const QJsonObject envelope = reply.toObject();
    QString text = KPJson::text(envelope, QLatin1StringView("statusText"));
    if (text.isEmpty())
        text = platform::Bundle::localizedString(QStringLiteral("sv_responds_no_data"));
    return KPError::errorWithCode(6, text);
}

// The play key of a granting reply: "data" an object whose "mkey" is a text (missing or
// null: no key, as the service says when it grants nothing). None for another shape.
std::optional<QString> playKeyOf(const QJsonObject& envelope)
{
    // A missing "data" reads as an undefined value and `toObject` makes an empty object of it, so
    // the lookup of "mkey" below works without a separate test for absence.
    const QJsonValue data = envelope.value(QLatin1StringView("data"));
    if (!KPJson::isKind(data, KPJson::Kind::Object))
        return std::nullopt;
    const QJsonValue key = data.toObject().value(QLatin1StringView("mkey"));
    if (!KPJson::isKind(key, KPJson::Kind::Text))
        return std::nullopt;
    // An empty text is still an answer. The caller passes it on as a success without a right,
    // while `nullopt` marks a misshaped reply and takes the failure path.
    return KPJson::text(key);
}

QString tipOf(const platform::Error& error)
{
    return error.localizedDescription();
}

void present(KPViewController* presenter, const KPVideoPlayModel& model)
{
    // One player at a time: one asked again while a player is on show (a second tap
    // while the rights check ran) would go over it, and the first to close would turn
    // the window back under the other.
    if (!presenter || KPVideoPlayerViewController::visiblePlayer())
        return;
    presenter->presentViewController(new KPVideoPlayerViewController(model), true);
}

}  // namespace

// --- class operations

void KPVideoPlayerViewController::presentPlayerViewController(KPViewController* presenter,
                                                              const KPVideoPlayModel& videoPlayModel)
{
    // An empty block is handed on; the overload below tests it before each call.
    presentPlayerViewController(presenter, videoPlayModel, {});
}

// Trailers open at once, with no rights check and no call of `block`. For a film, `block` gets
// false on a refusal or a failed request, and true just before the player is presented. It hears
// nothing if the presenter has died meanwhile or if another player is already on show.
void KPVideoPlayerViewController::presentPlayerViewController(KPViewController* presenter,
                                                              const KPVideoPlayModel& videoPlayModel,
                                                              PresentBlock block)
{
    if (!presenter)
        return;
    if (videoPlayModel.is_trailer) {
        present(presenter, videoPlayModel);
        return;
    }
    presenter->showLoadingView(QString());
    // The answer comes later, when the presenter may be gone. The lambdas therefore hold it weakly
    // and test it before touching its loading view.
    QPointer<KPViewController> from(presenter);
    checkPlayPermissionWithIds(
        videoPlayModel.aid, videoPlayModel.vid,
        [from, videoPlayModel, block](const QString& key) {
            if (!from)
                return;
            from->hideLoadingView();
            if (visiblePlayer())
                return;
            // The service answered properly but granted nothing. This is a separate case from the
            // failure lambda, which shows the error's own text.
            if (KPUtility::isEmptyString(key)) {
                from->showTipMessage(QStringLiteral("请先开通会员后观看正片"));
                if (block)
                    block(false);
                return;
            }
            if (block)
                block(true);
            // Captures are const inside this lambda, so the key goes into a copy of the model. The
            // player keeps that copy, and `streamUrl` reads the key from it for the first stream
            // as well as for later definition changes.
            KPVideoPlayModel granted = videoPlayModel;
            granted.permissionKey = key;
            present(from, granted);
        },
        [from, block](const platform::Error& error) {
            if (!from)
                return;
            from->hideLoadingView();
            from->showTipMessage(tipOf(error));
            if (block)
                block(false);
        },
        presenter);
}

// Opens an album by its first video: fetches the album, checks status and list, then passes
// `video.first()` to the overload above. The loading view is taken down when the album arrives,
// and that overload puts it up again if a rights check follows.
void KPVideoPlayerViewController::presentPlayerViewController_aid(KPViewController* presenter, const QString& aid)
{
    if (!presenter)
        return;
    presenter->showLoadingView(QString());
    QPointer<KPViewController> from(presenter);
    KPAFDataSource::transient(presenter)->GET(
        KPProxyProtocol::albumWithVideo(aid, true),
        [from](platform::RequestOperation*, const QJsonValue& reply) {
            if (!from)
                return;
            from->hideLoadingView();
            if (!KPAFDataSource::statusIsNormal(reply)) {
                from->showTipMessage(tipOf(envelopeError(reply)));
                return;
            }
            // The album page's own test of a list: a video without its id would only
            // send a rights check that cannot succeed.
            const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
            if (!KPVideoListModel::isUsable(data)) {
                from->showTipMessage(QString::fromUtf8(KPVideoPlayModel::kUnusableText));
                return;
            }
            const KPVideoListModel list(data.toObject());
            // A usable list may still be empty, and `first()` on an empty list is undefined, so
            // this test has to come before the hand-over.
            if (list.video.isEmpty()) {
                from->showTipMessage(noFeatureTip());
                return;
            }
            presentPlayerViewController(from, list.video.first());
        },
        [from](platform::RequestOperation*, const platform::Error& error) {
            if (!from)
                return;
            from->hideLoadingView();
            from->showTipMessage(tipOf(KPError::errorWithError(error)));
        });
}

// Same path as for an album, except that "data" is itself the video, so there is no list to pick
// from.
void KPVideoPlayerViewController::presentPlayerViewController_video(KPViewController* presenter, const QString& vid)
{
    if (!presenter)
        return;
    presenter->showLoadingView(QString());
    QPointer<KPViewController> from(presenter);
    KPAFDataSource::transient(presenter)->GET(
        KPProxyProtocol::videoDetailWithId(vid),
        [from](platform::RequestOperation*, const QJsonValue& reply) {
            if (!from)
                return;
            from->hideLoadingView();
            if (!KPAFDataSource::statusIsNormal(reply)) {
                from->showTipMessage(tipOf(envelopeError(reply)));
                return;
            }
            const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
            if (!KPVideoPlayModel::isUsable(data)) {
                from->showTipMessage(QString::fromUtf8(KPVideoPlayModel::kUnusableText));
                return;
            }
            presentPlayerViewController(from, KPVideoPlayModel(data.toObject()));
        },
        [from](platform::RequestOperation*, const platform::Error& error) {
            if (!from)
                return;
            from->hideLoadingView();
            from->showTipMessage(tipOf(KPError::errorWithError(error)));
        });
}

// Asks the service for a play key without presenting anything. `success` may receive an empty key,
// meaning no right was granted, so callers must test it. `fail` covers a status other than 200, a
// misshaped reply and a failed request. Either block may be empty.
void KPVideoPlayerViewController::checkPlayPermissionWithIds(const QString& aid, const QString& vid, KeyBlock success,
                                                             FailBlock fail, QObject* owner)
{
    KPUser& user = KPUser::shareInstance();
    // With nobody signed in there may be no user info at all. A blank one stands in so that the
    // fields below can be read without a null test.
    const std::shared_ptr<KPUserInfo> info = user.userInfo() ? user.userInfo() : std::make_shared<KPUserInfo>();
    // Signed out, the fields are empty rather than absent.
    auto text = [](const QString& value) { return value.isNull() ? QStringLiteral("") : value; };
    // The review stage changes both the address and the passport that is sent; the token is the
    // same in the two cases.
    const QString url = user.isReviewStage()
        ? KPProxyProtocol::checkPlayPermission_SandBoxWithIds(aid, vid, text(info->reviewStagePassport()),
                                                              text(info->authToken))
        : KPProxyProtocol::checkPlayPermissionWithIds(aid, vid, text(info->passport), text(info->authToken));
    // A right holds when it is given: a stored answer must never stand in for one.
    KPAFDataSource* client = KPAFDataSource::transient(owner);
    client->setStoresResponses(false);
    client->GET(
        url,
        [success, fail](platform::RequestOperation*, const QJsonValue& reply) {
            const QJsonObject envelope = reply.toObject();
            const std::optional<QString> key = playKeyOf(envelope);
            // Both conditions have to hold. A reply with status 200 but a "mkey" that is not a
            // text counts as a failure too, and its message is drawn from the same envelope.
            if (KPJson::integerValue(KPJson::text(envelope, QLatin1StringView("status"))) != 200 || !key) {
                if (fail)
                    fail(envelopeError(reply));
                return;
            }
            if (success)
                success(*key);
        },
        [fail](platform::RequestOperation*, const platform::Error& error) {
            if (fail)
                fail(KPError::errorWithError(error));
        });
}

// Builds the address the player opens for one definition. An empty result means the model has no
// address for `code`; callers must test for it before handing the result to the surface.
QString KPVideoPlayerViewController::streamUrl(const KPVideoPlayModel& videoModel, const QString& code)
{
    const QString url = videoModel.playUrl(code);
    if (KPUtility::isEmptyString(url))
        return QStringLiteral("");
    // Key and version are encoded because characters such as `&` or `=` would otherwise split the
    // query. A key `a+b/c=` goes out as `a%2Bb%2Fc%3D`.
    auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    const QString version = encoded(platform::Bundle::shortVersion());
    // The two-argument `arg` fills both places in a single pass. Chained calls would scan the
    // inserted key again, and an encoded `%2B` in it contains `%2`, which would be taken for the
    // version's place. Trailers carry no key, as they skip the rights check.
    const QString query = videoModel.is_trailer
        ? QStringLiteral("pt=3&prod=film&pg=1&cv=%1&qd=102&ca=3").arg(version)
        : QStringLiteral("mkey=%1&pt=3&prod=film&pg=1&cv=%2&qd=102&ca=3").arg(encoded(videoModel.permissionKey), version);
    // A URL that already carries a query gets the fixed one after it.
    return url + (url.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query;
}

// Finds the newest player that has not exited. A player on its way out may still be alive while
// its screen is dismissed; it is skipped, so a new one can be presented in the meantime.
KPVideoPlayerViewController* KPVideoPlayerViewController::visiblePlayer()
{
    QList<QPointer<KPVideoPlayerViewController>>& list = players();
    // Null entries must go first, since the loop below dereferences each entry without a test.
    list.removeAll(nullptr);
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(*it)->hasExited())
            return *it;
    }
    return nullptr;
}

// --- the screen

KPVideoPlayerViewController::KPVideoPlayerViewController(const KPVideoPlayModel& videoModel, QObject* parent)
    : KPViewController(parent), m_videoModel(videoModel)
{
    setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    // Registration happens at construction, not when the screen appears, so a second request
    // arriving before the presentation has finished already finds this player and is dropped.
    players().append(this);
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Termination and the move to the background both save the position, since the process may end
    // after either. The lambdas hold a plain `this`, so the observers must be taken off before the
    // object dies; `exitVideoPlayer` and the destructor both do so.
    center.addObserver(QString::fromLatin1(platform::kApplicationWillTerminateNotification), this,
                       [this](const QVariantMap&, QObject*) { handleViewingRecord(); });
    center.addObserver(QString::fromLatin1(platform::kApplicationWillResignActiveNotification), this,
                       [this](const QVariantMap&, QObject*) { applicationWillResignActive(); });
    center.addObserver(QString::fromLatin1(platform::kApplicationDidBecomeActiveNotification), this,
                       [this](const QVariantMap&, QObject*) { applicationDidBecomeActive(); });
    center.addObserver(QString::fromLatin1(platform::kApplicationDidEnterBackgroundNotification), this,
                       [this](const QVariantMap&, QObject*) { handleViewingRecord(); });
}

// Also serves a controller that is destroyed without having gone through `exitVideoPlayer`. After
// a regular exit these steps run a second time, so they must stay harmless when repeated.
KPVideoPlayerViewController::~KPVideoPlayerViewController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The delegate is cleared before the dismissal, because button index 0 is also the answer that
    // makes `alertViewClickedButtonAtIndex` leave the player, and nothing may call back into an
    // object under destruction.
    if (m_cellularAlert) {
        m_cellularAlert->setDelegate(nullptr);
        m_cellularAlert->dismissWithClickedButtonIndex(0, false);
    }
    // This player has to leave the list before `visiblePlayer` is asked. One that never exited
    // would otherwise find itself and leave the window in landscape.
    players().removeAll(this);
    // A player that replaced this one keeps its landscape window.
    if (!visiblePlayer()) {
        platform::Application& app = platform::Application::shared();
        app.setIdleTimerDisabled(false);
        app.setStatusBarOrientation(platform::InterfaceOrientationPortrait);
        app.setStatusBarHidden(false);
    }
    if (isViewLoaded())
        KPHubView::hideLoadingView(view(), false);
}

unsigned KPVideoPlayerViewController::supportedInterfaceOrientations() const
{
    return platform::InterfaceOrientationMaskLandscape;
}

bool KPVideoPlayerViewController::shouldAutorotateToInterfaceOrientation(int orientation) const
{
    return orientation == platform::InterfaceOrientationLandscapeLeft
        || orientation == platform::InterfaceOrientationLandscapeRight;
}

int KPVideoPlayerViewController::preferredInterfaceOrientationForPresentation() const
{
    // The same side that `viewDidLoad` turns the window to.
    return platform::InterfaceOrientationLandscapeRight;
}

double KPVideoPlayerViewController::landscapeWidth() const
{
    // Taking the longer side makes the result independent of how the view was turned when
    // measured: 375 x 667 and 667 x 375 both give a width of 667. `m_builtSize` is set once in
    // `viewDidLoad`, so the layout does not follow later changes of the bounds.
    return std::max(m_builtSize.width(), m_builtSize.height());
}

double KPVideoPlayerViewController::landscapeHeight() const
{
    return std::min(m_builtSize.width(), m_builtSize.height());
}

platform::QueuePlayer* KPVideoPlayerViewController::player() const
{
    // Null before the surface is built and again after the exit. Callers test the result rather
    // than `m_exited`.
    return m_playerView ? m_playerView->queuePlayer() : nullptr;
}

void KPVideoPlayerViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    view()->setBackgroundColor(Qt::black);
    // Built while the view still has the portrait size: W is its height.
    m_builtSize = view()->bounds().size();
    platform::Application& app = platform::Application::shared();
    app.setStatusBarStyle(platform::StatusBarStyle::LightContent);
    // The stream starts before the bars are built: their pictures load while the
    // back end opens it.
    loadPlayerSurface();
    // On the cellular network the user decides first; the stream starts once.
    const platform::ReachabilityManager& reachability = platform::ReachabilityManager::sharedManager();
    // With the setting on and a cellular connection, just a flag is set here; `viewWillAppear`
    // puts the question and the answer starts the stream or leaves. In the other cases the stream
    // starts at once, before the bars exist, so the code it runs must cope with a null bottom bar.
    if (reachability.networkReachabilityStatus() == platform::ReachabilityManager::ReachableViaWWAN
        && KPAppSetting::isOpen3G())
        m_awaitingCellularAnswer = true;
    else
        playeHighDefinitionVideo();
    loadTitleView();
    loadVideoPlayerSubviews();
    // The window turns only now: the first stream of a run opens slowly (the media back
    // end starts), and a window turned before would hold the page below, cut off,
    // until the player is drawn.
    if (!m_exited)
        app.setStatusBarOrientation(platform::InterfaceOrientationLandscapeRight);
}

void KPVideoPlayerViewController::loadTitleView()
{
    if (m_titleView)
        return;
    m_titleView = new KPPlayerTitleView(QRectF(0, 0, landscapeWidth(), KPPlayerTitleView::barHeight()), view());
    m_titleView->setDelegate(this);
    m_titleView->setTitle(m_videoModel.name);
}

void KPVideoPlayerViewController::loadPlayerSurface()
{
    // Reached twice during loading, directly from `viewDidLoad` and again through
    // `loadVideoPlayerSubviews`; the test keeps the second call from building another surface.
    if (m_playerView)
        return;
    m_playerView = new KPPlayerLayerView(QRectF(0, 0, landscapeWidth(), landscapeHeight()));
    m_playerView->setDelegate(this);
    // Index 0 puts the picture beneath whatever the view already holds, so the bars stay visible
    // whichever is built first.
    view()->insertSubview(m_playerView, 0);
}

void KPVideoPlayerViewController::loadVideoPlayerSubviews()
{
    const double w = landscapeWidth();
    const double h = landscapeHeight();
    loadPlayerSurface();
    if (m_titleView)
        view()->bringSubviewToFront(m_titleView);
    if (!m_labelPrompt) {
        m_labelPrompt = new platform::Label(QRectF(), view());
        m_labelPrompt->setBackgroundColor(QColor());
        m_labelPrompt->setFont(platform::Font::systemFont(kPromptFontSize));
        m_labelPrompt->setTextColor(Qt::white);
        m_labelPrompt->setText(QStringLiteral("正在播放预告片，观看正片请开通会员"));
        const QSizeF size = m_labelPrompt->sizeThatFits(QSizeF(w, h));
        // The label is placed from the right edge by its measured width: with w = 667 and a text
        // 240 wide, x is 667 - 240 - 12 = 415.
        m_labelPrompt->setFrame(QRectF(w - size.width() - kPromptRightInset, 3, size.width(), size.height()));
        // The notice and the bars take turns: `hideControlBarAfterDelay` reveals it for a trailer
        // once the bars are gone, and `showControlBarAutoHide` hides it again.
        m_labelPrompt->setHidden(true);
    }
    if (!m_bottomView) {
        m_bottomView = new KPPlayerBottomView(
            QRectF(0, h - KPPlayerBottomView::kHeight, w, KPPlayerBottomView::kHeight), view());
        m_bottomView->setDelegate(this);
        // The controls stay off until `videoDidPlay` reports that playback has begun.
        m_bottomView->enableControls(false);
        const QList<QJsonObject>& definitions = m_videoModel.definitionArray;
        // When the stream was started before this bar existed, `playeHighDefinitionVideo` could
        // not set the name, so it is caught up here. With the cellular question still open
        // `m_started` is false, and the name is set when the stream starts. The size test covers a
        // model without definitions.
        if (m_started && m_selectDefinitionIndex < definitions.size())
            m_bottomView->setDefinitionName(KPVideoPlayModel::definitionName(definitions.at(m_selectDefinitionIndex)));
    }
    if (!m_swipeProgressView) {
        // Centred and rounded up to whole coordinates: for 736 x 414, (736 - 145) / 2 = 295.5
        // becomes 296 and (414 - 95) / 2 = 159.5 becomes 160.
        m_swipeProgressView = new KPPlayerSwipeProgressView(
            QRectF(std::ceil((w - kSwipeOverlayWidth) / 2), std::ceil((h - kSwipeOverlayHeight) / 2),
                   kSwipeOverlayWidth, kSwipeOverlayHeight),
            view());
        m_swipeProgressView->setHidden(true);
        // The overlay sits over the picture where the swipe is made, so it must not take touches
        // itself.
        m_swipeProgressView->setUserInteractionEnabled(false);
    }
}

void KPVideoPlayerViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // The view can appear again while the question is still open; the second condition avoids
    // stacking another alert on the first.
    if (m_awaitingCellularAnswer && !m_cellularAlert) {
        m_cellularAlert = new platform::AlertView(
            QStringLiteral("流量提醒"), QStringLiteral("您正在使用非wifi网络，继续播可能会产生流量费用，是否继续？"), this,
            QStringLiteral("否"), {QStringLiteral("继续")});
        m_cellularAlert->setTag(kCellularAlertTag);
        m_cellularAlert->show();
    }
    platform::Analytics::shared().beginLogPageView(kPageName);
}

void KPVideoPlayerViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
    platform::Application::shared().setStatusBarHidden(false);
}

void KPVideoPlayerViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(kPageName);
}

void KPVideoPlayerViewController::alertViewClickedButtonAtIndex(platform::AlertView* alertView, int buttonIndex)
{
    if (alertView->tag() != kCellularAlertTag)
        return;
    // The flag is dropped before acting, so a later `viewWillAppear` does not ask again. Index 1
    // is the button to go on, index 0 the refusal, which closes the player.
    m_awaitingCellularAnswer = false;
    if (buttonIndex == 1)
        playeHighDefinitionVideo();
    else if (buttonIndex == 0)
        exitVideoPlayer();
}

// --- definitions and the stream

void KPVideoPlayerViewController::playeHighDefinitionVideo()
{
    // Starts the first stream, either from `viewDidLoad` or from the answer to the cellular
    // question. It runs once per controller; later switches go through `changeDefinition`.
    if (m_started || m_exited)
        return;
    m_started = true;
    const QList<QJsonObject>& definitions = m_videoModel.definitionArray;
    // Without "high" the first definition plays.
    m_selectDefinitionIndex = 0;
    // The first match wins: with "high" as the third entry the index becomes 2, and without it the
    // index stays 0.
    for (qsizetype i = 0; i < definitions.size(); ++i) {
        if (KPVideoPlayModel::definitionCode(definitions.at(i)) == kHigh) {
            m_selectDefinitionIndex = i;
            break;
        }
    }
    // A model with an empty definition list still gets a try: the code stays "high" and
    // `streamUrl` decides whether there is an address for it.
    QString code = kHigh;
    if (m_selectDefinitionIndex < definitions.size()) {
        const QJsonObject& entry = definitions.at(m_selectDefinitionIndex);
        code = KPVideoPlayModel::definitionCode(entry);
        if (m_bottomView)
            m_bottomView->setDefinitionName(KPVideoPlayModel::definitionName(entry));
    }
    const QString url = streamUrl(m_videoModel, code);
    if (url.isEmpty()) {
        failAndExit(unavailableTip());
        return;
    }
    // The address goes in before `playVideo`. If the app is inactive at that moment, `playVideo`
    // returns without starting, and the address is already in place when
    // `applicationDidBecomeActive` calls it again.
    m_playerView->changePlayURL(url);
    playVideo();
}

void KPVideoPlayerViewController::changeDefinition(qint64 index)
{
    // Checked before anything changes, so that a choice made offline leaves the current stream,
    // the index and the menu's mark as they were.
    if (platform::ReachabilityManager::sharedManager().networkReachabilityStatus()
        == platform::ReachabilityManager::NotReachable) {
        showTipMessage(platform::Bundle::localizedString(QStringLiteral("network_connet_error")));
        return;
    }
    // The index counts in the list the user tapped, so the menu's own list is preferred while the
    // menu exists.
    const QList<QJsonObject>& definitions = m_definitionMenu ? m_definitionMenu->definitionArray()
                                                             : m_videoModel.definitionArray;
    if (index < 0 || index >= definitions.size())
        return;
    const QJsonObject entry = definitions.at(index);
    const QString url = streamUrl(m_videoModel, KPVideoPlayModel::definitionCode(entry));
    if (url.isEmpty()) {
        // The definition playing goes on.
        showTipMessage(QStringLiteral("该清晰度暂时无法播放"));
        // Puts the menu's mark back on the definition that is still playing, as
        // `m_selectDefinitionIndex` has not been changed yet.
        if (m_definitionMenu)
            m_definitionMenu->setSelectedStatus(m_selectDefinitionIndex);
        return;
    }
    m_selectDefinitionIndex = index;
    if (m_definitionMenu)
        m_definitionMenu->setSelectedStatus(index);
    changeDefinitionUrl(url);
    m_bottomView->setDefinitionName(KPVideoPlayModel::definitionName(entry));
}

void KPVideoPlayerViewController::changeDefinitionUrl(const QString& url)
{
    if (KPUtility::isEmptyString(url) || !m_playerView)
        return;
    // The observer reports on the stream being replaced. It comes back through `invokeCorePlay`
    // once the new stream has loaded and been moved to its position.
    removeTimeObserver();
    // Without this, `videoLoadFinished` could jump to the position stored on the device instead of
    // carrying on from the surface's current time.
    m_playerView->setLoadViewingRecord(false);
    m_playerView->changePlayURL(url);
    if (!m_playerView->isPausedManually())
        m_playerView->play();
}

// --- playback

void KPVideoPlayerViewController::playVideo()
{
    if (!m_playerView)
        return;
    m_playerView->setVideoModel(m_videoModel);
    // Nothing starts while the app is inactive. `applicationDidBecomeActive` calls this method
    // again, provided the user had not paused by hand.
    if (m_isResginActive || m_playerView->isPlaying())
        return;
    invokeCorePlay();
}

void KPVideoPlayerViewController::invokeCorePlay()
{
    // The seek started in `videoLoadFinished` may complete after the exit, when `m_playerView` is
    // already null.
    if (m_exited)
        return;
    m_playerView->play();
    addTimeObserver();
}

void KPVideoPlayerViewController::pauseVideo()
{
    if (!m_playerView)
        return;
    m_playerView->pause();
    removeTimeObserver();
    m_bottomView->setIsPlaying(false);
    // The timer still runs out after a pause, but `hideControlBarAfterDelay` does nothing at rate
    // 0 unless a wireless route is connected, so the bars remain in reach while the film stands
    // still.
    restartBarTimer();
}

void KPVideoPlayerViewController::addTimeObserver()
{
    platform::QueuePlayer* p = player();
    // At most one observer is registered, which is why the callers may ask for it repeatedly:
    // after a play, a seek or a finished drag.
    if (m_timeObserver || !p)
        return;
    QPointer<KPVideoPlayerViewController> self(this);
    m_timeObserver = p->addPeriodicTimeObserver(platform::MediaTime::makeWithSeconds(0.5), this,
                                                [self](const platform::MediaTime&) {
                                                    if (self)
                                                        self->syncScrubber();
                                                });
}

void KPVideoPlayerViewController::removeTimeObserver()
{
    if (!m_timeObserver)
        return;
    // The token belongs to the player that issued it, so this must run while `player()` still
    // returns that player. `exitVideoPlayer` therefore calls it before clearing `m_playerView`.
    if (platform::QueuePlayer* p = player())
        p->removeTimeObserver(*m_timeObserver);
    m_timeObserver.reset();
}

platform::MediaTime KPVideoPlayerViewController::playerItemDuration() const
{
    return m_playerView ? m_playerView->playerItemDuration() : platform::MediaTime::invalid();
}

// Brings the bottom bar in line with the player, twice a second of playing time. No valid duration
// puts the slider at zero, a length that is not finite switches to the live display, and otherwise
// position, times and buffer are written.
void KPVideoPlayerViewController::syncScrubber()
{
    const platform::MediaTime duration = playerItemDuration();
    if (!duration.isValid()) {
        m_bottomView->setProgress(0.0);
        return;
    }
    const double total = duration.seconds();
    const platform::MediaTime now = player() ? player()->currentTime() : platform::MediaTime::invalid();
    const double cur = now.seconds();
    // A duration can be valid and still have no finite length, as with a live stream. Testing for
    // it here also keeps NaN and infinity out of the divisions below.
    if (!std::isfinite(total) || !std::isfinite(cur)) {
        m_bottomView->setLiving(true);
        return;
    }
    m_bottomView->setLiving(false);
    // At position zero, for instance before the first picture, the bar keeps what it shows.
    if (!now.isValid() || now.compare(platform::MediaTime::zero()) <= 0)
        return;
    // The bar takes a fraction of the whole: 30 seconds into 120 gives 0.25.
    m_bottomView->setProgress(cur / total);
    m_bottomView->setCurrentTime(KPUtility::stringBySecond(cur));
    m_bottomView->setTotalTime(KPUtility::stringBySecond(total));
    const QList<platform::MediaTimeRange> ranges = m_playerView->loadedTimeRanges();
    if (!ranges.isEmpty()) {
        const platform::MediaTimeRange& range = ranges.first();
        // The buffer mark is the end of the first loaded range, again as a fraction: a range
        // starting at 20 and lasting 40 seconds in a film of 120 gives 0.5. Ranges without usable
        // numbers leave the mark where it was.
        if (range.start.isNumeric() && range.duration.isNumeric() && range.duration.seconds() >= 0
            && range.start.epoch == 0)
            m_bottomView->setBuffer((range.start.seconds() + range.duration.seconds()) / total);
    }
}

void KPVideoPlayerViewController::videoLoadFinished()
{
    platform::Application::shared().setStatusBarHidden(false);
    // The stored position is applied to the first stream at most; the flag is cleared afterwards
    // and also by `changeDefinitionUrl`.
    if (m_playerView->loadViewingRecord()) {
        for (const KPWatchingRecordModel& record : KPWatchingRecordManager::shareInstance().watchingArray()) {
            if (record.aid != m_videoModel.aid || record.vid != m_videoModel.vid)
                continue;
            const float d = float(playerItemDuration().seconds());
            const float p = float(KPJson::integerValue(record.playedTime));
            // A position within the last three seconds counts as watched to the end and starts
            // over: of 100 seconds, 98 gives 0 while 60 resumes at 60. With a duration of NaN the
            // comparison is false, so the stored position is used.
            if (p > d - 3)
                m_playerView->setCurrentTime(platform::MediaTime::zero());
            else
                m_playerView->setCurrentTime(platform::MediaTime::makeWithSeconds(p));
            break;
        }
        m_playerView->setLoadViewingRecord(false);
    }
    // Holds either the position just taken from the record or, after a change of definition, the
    // one the surface kept.
    const platform::MediaTime resumeAt = m_playerView->currentTime();
    if (!resumeAt.isValid() || !player())
        return;
    QPointer<KPVideoPlayerViewController> self(this);
    // Playback starts when the seek has completed, so the film does not run from the wrong place
    // first. The weak pointer covers a controller deleted in between.
    player()->seekToTime(resumeAt, [self](bool) {
        if (self)
            self->invokeCorePlay();
    });
}

void KPVideoPlayerViewController::videoDidPlay()
{
    m_bottomView->setIsPlaying(true);
    // Counterpart of the disabled state the bar is built with: dragging or pausing becomes
    // possible once the film really plays.
    m_bottomView->enableControls(true);
    restartBarTimer();
}

void KPVideoPlayerViewController::videoDidEndAll(platform::PlayerItem* item)
{
    // A film may be queued in several items; the end of an earlier one just leads to the next. The
    // end of the last closes the player, and the position saved then lies within the final three
    // seconds, so the next viewing starts from the beginning.
    const QList<platform::PlayerItem*>& items = m_playerView->playerItems();
    if (items.isEmpty() || item != items.last())
        return;
    // Leaving saves the position, the end included.
    exitVideoPlayer();
}

void KPVideoPlayerViewController::videoPlayError(const platform::Error& error)
{
    // The bar keeps the last position it showed while the tip is up.
    removeTimeObserver();
    if (m_bottomView)
        m_bottomView->setIsPlaying(false);
    failAndExit(error.localizedDescription());
}

void KPVideoPlayerViewController::failAndExit(const QString& tip)
{
    // A non-zero timer means an exit is already due. Further errors are dropped, so the first tip
    // stays up and the delay is not extended.
    if (m_exited || m_errorExitTimer)
        return;
    showTipMessage(tip);
    m_errorExitTimer = platform::Dispatch::after(kErrorExitDelay, this, [this] { exitVideoPlayer(); });
}

void KPVideoPlayerViewController::handleViewingRecord()
{
    // Trailers leave no record. Without a player there is no position to read, so
    // `exitVideoPlayer` has to call this before it lets go of the surface.
    if (m_videoModel.is_trailer || !player())
        return;
    const double cur = player()->currentTime().seconds();
    const double dur = playerItemDuration().seconds();
    // Written as a negation so that NaN is turned away together with zero and negative positions.
    if (!(cur > 0))
        return;
    // The player's clock may run slightly past the end: 120.4 in a film of 120 is stored as 120.
    // When the length is unknown the position is kept as it is.
    const double played = std::isnan(dur) ? cur : std::min(cur, dur);
    // What goes to the service is what the device keeps, saved at the same moment.
    const KPWatchingRecordModel record(m_videoModel.aid, m_videoModel.vid, QString::asprintf("%f", played),
                                       QString::number(QDateTime::currentMSecsSinceEpoch()));
    KPWatchingRecordManager& store = KPWatchingRecordManager::shareInstance();
    store.addOneRecord(record);
    // Saved on the device first and regardless of sign-in; the upload is extra and needs a
    // signed-in user.
    store.saveRecords();
    if (KPUser::shareInstance().isLogin())
        store.uploadWatchingRecordToServer(record);
}

// Leaves the player for the sake of `block`, which is handed to the dismissal, or runs at once if
// the player has already exited or was not presented.
void KPVideoPlayerViewController::setPushNotifationBlock(std::function<void()> block)
{
    exitVideoPlayer(std::move(block));
}

// The single way out, and its order matters: the position is read while the player exists, then
// timers, observers and delegates are cut, then the views go, and last the window turns and the
// screen is dismissed. A second call just runs its block.
void KPVideoPlayerViewController::exitVideoPlayer(std::function<void()> block)
{
    if (m_exited) {
        if (block)
            block();
        return;
    }
    // Set before any other step, so that a callback set off by the teardown itself finds the exit
    // under way and does not begin another.
    m_exited = true;
    // Every way out keeps the position reached.
    handleViewingRecord();
    if (m_playerView)
        m_playerView->pause();
    // The handles are reached by address so that each is also reset to zero, the value that stands
    // for no pending timer.
    for (platform::Clock::Handle* timer : {&m_barTimer, &m_menuTimer, &m_airplayTimer, &m_errorExitTimer}) {
        platform::Dispatch::cancel(*timer);
        *timer = 0;
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    removeTimeObserver();
    if (m_cellularAlert) {
        m_cellularAlert->setDelegate(nullptr);
        m_cellularAlert->dismissWithClickedButtonIndex(0, false);
    }
    // The views live on until the event loop deletes them, so their delegates are cleared to stop
    // them from reporting to a controller that has already let go of them.
    if (m_bottomView)
        m_bottomView->setDelegate(nullptr);
    if (m_titleView)
        m_titleView->setDelegate(nullptr);
    if (m_playerView)
        m_playerView->setDelegate(nullptr);
    if (m_definitionMenu)
        m_definitionMenu->setDelegate(nullptr);
    for (platform::View* gone : std::initializer_list<platform::View*>{
             m_playerView, m_titleView, m_bottomView, m_definitionMenu.data(), m_swipeProgressView,
             m_airplayActiveImageView}) {
        if (gone) {
            gone->removeFromSuperview();
            // This method can be running inside a callback from one of these views, such as the
            // back button or the end of play. Deleting at once would destroy the object whose call
            // is still on the stack.
            gone->deleteLater();
        }
    }
    // From here on the null tests throughout the class take effect: `player()` returns null, and
    // seeks and bar animations that are requested late do nothing.
    m_playerView = nullptr;
    m_titleView = nullptr;
    m_bottomView = nullptr;
    m_definitionMenu = nullptr;
    m_swipeProgressView = nullptr;
    m_airplayActiveImageView = nullptr;
    platform::Application& app = platform::Application::shared();
    app.setIdleTimerDisabled(false);
    // The window turns back before the screen below comes back into it.
    app.setStatusBarOrientation(platform::InterfaceOrientationPortrait);
    app.setStatusBarHidden(false);
    if (presentingViewController())
        dismissViewController(true, std::move(block));
    else if (block)
        block();
}

void KPVideoPlayerViewController::applicationWillResignActive()
{
    // The flag also blocks `playVideo`, so a stream that becomes ready while the app is inactive
    // is not started from there. The pause below is not marked as manual, which lets playback
    // resume on return.
    m_isResginActive = true;
    if (!m_playerView)
        return;
    m_playerView->pause();
    m_bottomView->setIsPlaying(false);
}

void KPVideoPlayerViewController::applicationDidBecomeActive()
{
    m_isResginActive = false;
    // A film the user paused by hand stays paused when the app comes back.
    if (m_playerView && !m_playerView->isPausedManually())
        playVideo();
}

// --- the bars

void KPVideoPlayerViewController::restartBarTimer()
{
    // Any timer still pending is dropped first, so the delay counts from the latest action and two
    // timers do not run side by side.
    cancelBarTimer();
    m_barTimer = platform::Dispatch::after(kBarsHideDelay, this, [this] {
        // The timer has fired, so its handle is cleared before anything else; a later cancel then
        // does not act on a spent handle.
        m_barTimer = 0;
        hideControlBarAfterDelay();
    });
}

void KPVideoPlayerViewController::cancelBarTimer()
{
    platform::Dispatch::cancel(m_barTimer);
    m_barTimer = 0;
}

void KPVideoPlayerViewController::showControlBarAutoHide()
{
    if (!m_bottomView)
        return;
    // An old timer could otherwise run out during the fade-in and hide the bars again.
    cancelBarTimer();
    for (platform::View* bar : std::initializer_list<platform::View*>{m_bottomView, m_titleView}) {
        // Transparent before being unhidden, so the bars do not flash at full strength before the
        // fade starts.
        bar->setAlpha(0);
        bar->setHidden(false);
    }
    if (m_videoModel.is_trailer)
        m_labelPrompt->setHidden(true);
    platform::Application::shared().setStatusBarHidden(false, true);
    QPointer<KPVideoPlayerViewController> self(this);
    platform::View::animate(
        kFadeSeconds,
        [this] {
            m_bottomView->setAlpha(1);
            m_titleView->setAlpha(1);
        },
        [self](bool finished) {
            // The countdown to hiding begins when the bars are fully visible. A fade that was
            // interrupted does not start it, nor does one that ends after the exit.
            if (self && finished && !self->m_exited)
                self->restartBarTimer();
        });
}

void KPVideoPlayerViewController::hideControlBarAfterDelay()
{
    platform::QueuePlayer* p = player();
    // Hides only while something is playing, here or on a wireless route. A paused film keeps its
    // bars, whether the request came from the timer, a tap or the definition button.
    if (!m_bottomView || !((p && p->rate() > 0) || m_activityAirplay))
        return;
    platform::Application::shared().setStatusBarHidden(true, true);
    QPointer<KPVideoPlayerViewController> self(this);
    platform::View::animate(
        kFadeSeconds,
        [this] {
            m_bottomView->setAlpha(0);
            m_titleView->setAlpha(0);
        },
        [self](bool finished) {
            // A show that interrupted the fade keeps the bars.
            if (!self || !finished || !self->m_bottomView)
                return;
            for (platform::View* bar : std::initializer_list<platform::View*>{self->m_bottomView, self->m_titleView}) {
                bar->setHidden(true);
                // Full alpha is restored once the bars are hidden, which leaves them ready to be
                // shown without a fade as well.
                bar->setAlpha(1);
            }
            if (self->m_videoModel.is_trailer)
                self->m_labelPrompt->setHidden(false);
        });
}

// A tap does one of three things: with the menu open it closes the menu and brings the bars back,
// with the bars visible it hides them, and otherwise it shows them.
void KPVideoPlayerViewController::videoDidTap()
{
    if (m_definitionMenu && !m_definitionMenu->isHidden()) {
        hideDefinitionMenu();
        showControlBarAutoHide();
    } else if (m_bottomView && !m_bottomView->isHidden()) {
        hideControlBarAfterDelay();
    } else {
        showControlBarAutoHide();
    }
}

// --- swipes

void KPVideoPlayerViewController::startSwipe()
{
    // Forgets the target of the previous swipe. Without this, a swipe made while the duration is
    // unknown would end by seeking to the old target.
    m_hasSwipeTarget = false;
    m_volumeAtSwipeStart = platform::SystemVolume::shared().volume();
}

void KPVideoPlayerViewController::swipingDirection(quint64 direction, double offset)
{
    // Called repeatedly during a swipe. Left and right just work out and display a target, with
    // the seek left to `swipedDirection`; up and down change the volume straight away.
    switch (direction) {
    case KPSwipeRight: increasePlayProgress(offset); break;
    case KPSwipeLeft: decreasePlayProgress(offset); break;
    case KPSwipeUp: increaseVolume(offset); break;
    case KPSwipeDown: decreaseVolume(offset); break;
    default: break;
    }
}

void KPVideoPlayerViewController::increasePlayProgress(double offset)
{
    showSwipeTarget(offset, true);
}

void KPVideoPlayerViewController::decreasePlayProgress(double offset)
{
    showSwipeTarget(offset, false);
}

void KPVideoPlayerViewController::showSwipeTarget(double offset, bool forward)
{
    const platform::MediaTime duration = playerItemDuration();
    // Without a numeric duration there is nothing to limit the target by, so `m_hasSwipeTarget`
    // stays as `startSwipe` left it and the release will not seek.
    if (!duration.isNumeric() || !player() || !m_swipeProgressView)
        return;
    m_swipeProgressView->show();
    const double total = duration.seconds();
    const double cur = player()->currentTime().seconds();
    // Distance becomes time in proportion to the view: a swipe across half the width moves by half
    // of `kSwipeSecondsPerWidth`.
    const double step = offset / view()->bounds().width() * kSwipeSecondsPerWidth;
    // Kept within the film: at 110 of 120 seconds a step of 25 forward gives 120, and at 10
    // seconds the same step back gives 0.
    m_current_duration = forward ? std::min(cur + step, total) : std::max(cur - step, 0.0);
    m_hasSwipeTarget = true;
    m_swipeProgressView->setCurrentTime(KPUtility::stringBySecond(m_current_duration),
                                        QStringLiteral("/") + KPUtility::stringBySecond(total));
    m_swipeProgressView->iconImageView()->setImage(KPUtility::imageWithName(
        forward ? QStringLiteral("video_forward_bg@2x") : QStringLiteral("video_backward_bg@2x")));
}

void KPVideoPlayerViewController::swipedDirection(quint64 direction, double offset)
{
    if (direction == KPSwipeRight)
        finishedIncreasePlayProgress(offset);
    else if (direction == KPSwipeLeft)
        finishedDecreasePlayProgress(offset);
    // The volume needs no final step, as it was set during the swipe; dropping the start level
    // makes the next swipe read a fresh one.
    m_volumeAtSwipeStart.reset();
}

void KPVideoPlayerViewController::finishedIncreasePlayProgress(double)
{
    if (m_swipeProgressView)
        m_swipeProgressView->hide(true);
    // A swipe that never knew the duration worked out no target.
    if (!m_hasSwipeTarget)
        return;
    // A forward target is rounded up to a whole second, 61.2 becoming 62, whereas a backward one
    // is used as worked out.
    seekAndPlay(platform::MediaTime::makeWithSeconds(std::ceil(float(m_current_duration))));
}

void KPVideoPlayerViewController::finishedDecreasePlayProgress(double)
{
    if (m_swipeProgressView)
        m_swipeProgressView->hide(true);
    if (!m_hasSwipeTarget)
        return;
    seekAndPlay(platform::MediaTime::makeWithSeconds(m_current_duration));
}

void KPVideoPlayerViewController::seekAndPlay(const platform::MediaTime& target)
{
    platform::QueuePlayer* p = player();
    if (!p)
        return;
    QPointer<KPVideoPlayerViewController> self(this);
    // Zero tolerance on both sides asks for the exact time instead of a nearby one that is quicker
    // to reach. The time observer is added after the seek, so that a dragged slider is not pulled
    // back by a report of the old position.
    p->seekToTime(target, platform::MediaTime::zero(), platform::MediaTime::zero(), [self](bool) {
        if (self && !self->m_exited)
            self->addTimeObserver();
    });
    // Play is requested without waiting for the seek, so a film that was paused runs on after a
    // swipe or a moved slider.
    p->play();
}

void KPVideoPlayerViewController::swipingCanceled(quint64)
{
    if (m_swipeProgressView)
        m_swipeProgressView->hide(true);
    // A volume already set during the swipe stays; a progress target is simply not used, as
    // nothing seeks here.
    m_volumeAtSwipeStart.reset();
}

void KPVideoPlayerViewController::increaseVolume(double offset)
{
    platform::SystemVolume& volume = platform::SystemVolume::shared();
    // Each report carries the whole travel: it counts from the level at the swipe's start.
    const double start = m_volumeAtSwipeStart.value_or(volume.volume());
    // Latches the level in use. If no start was recorded, the first report reads the current
    // volume, and later reports count from that same value instead of adding up.
    m_volumeAtSwipeStart = start;
    // Travel counts in units of `kSwipePointsPerVolume`, one unit being the full range: from 0.4,
    // half a unit gives 0.9; from 0.8 it would give 1.3 and is held at 1.0.
    volume.setVolume(std::min(start + offset / kSwipePointsPerVolume, 1.0));
}

void KPVideoPlayerViewController::decreaseVolume(double offset)
{
    platform::SystemVolume& volume = platform::SystemVolume::shared();
    const double start = m_volumeAtSwipeStart.value_or(volume.volume());
    m_volumeAtSwipeStart = start;
    // The mirror image, held at the lower end: from 0.3, half a unit down gives 0.0.
    volume.setVolume(std::max(start - offset / kSwipePointsPerVolume, 0.0));
}

// --- the control bar

void KPVideoPlayerViewController::playVideoAction()
{
    playVideo();
}

void KPVideoPlayerViewController::pauseVideoAction()
{
    pauseVideo();
}

void KPVideoPlayerViewController::didPauseManually()
{
    // Separates the user's own pause from the one made when the app turns inactive;
    // `applicationDidBecomeActive` and `changeDefinitionUrl` read it before they start playback.
    if (m_playerView)
        m_playerView->setIsPausedManually(true);
}

void KPVideoPlayerViewController::beginDragging()
{
    platform::QueuePlayer* p = player();
    // The rate is noted before it is set to zero, so `endDragging` can tell a film that was
    // playing from one that was paused.
    m_restoreAfterScrubbingRate = p ? p->rate() : 0;
    if (p)
        p->setRate(0);
    // While the finger holds the slider, periodic updates must not move it and the bars must not
    // fade out under it.
    removeTimeObserver();
    cancelBarTimer();
}

void KPVideoPlayerViewController::progressChanging(double value)
{
    const platform::MediaTime duration = playerItemDuration();
    if (!duration.isNumeric())
        return;
    // Moving the slider changes the text alone; the stream stays put until `progressDidChanged`. A
    // value of 0.25 in a film of 120 seconds shows the text for 30.
    m_bottomView->setCurrentTime(KPUtility::stringBySecond(value * duration.seconds()));
}

void KPVideoPlayerViewController::progressDidChanged(double value)
{
    const platform::MediaTime duration = playerItemDuration();
    if (!duration.isNumeric())
        return;
    // The slider's fraction is turned back into seconds, the reverse of what `syncScrubber`
    // writes.
    seekAndPlay(platform::MediaTime::makeWithSeconds(value * duration.seconds()));
}

void KPVideoPlayerViewController::endDragging()
{
    // Zero means that the film stood still before the drag or that there was no player, so there
    // is no rate to bring back. Clearing it afterwards keeps a repeated call from applying an old
    // rate.
    if (m_restoreAfterScrubbingRate != 0) {
        if (platform::QueuePlayer* p = player())
            p->setRate(m_restoreAfterScrubbingRate);
        m_restoreAfterScrubbingRate = 0;
    }
    restartBarTimer();
}

// --- the definition menu

void KPVideoPlayerViewController::changDefinitionAction()
{
    hideControlBarAfterDelay();
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    if (!m_definitionMenu) {
        // Built beyond the right edge at x = w + `kWidth`, from where the animation moves it to w
        // - `kWidth`, flush with the edge. The hidden state marks it as not yet slid in.
        m_definitionMenu = new KPDefinitionMenu(QRectF(w + KPDefinitionMenu::kWidth, 0, KPDefinitionMenu::kWidth, h));
        m_definitionMenu->setDelegate(this);
        m_definitionMenu->setHidden(true);
        view()->addSubview(m_definitionMenu);
    }
    if (m_definitionMenu->isHidden()) {
        m_definitionMenu->setHidden(false);
        QPointer<KPVideoPlayerViewController> self(this);
        platform::View::animate(
            kFadeSeconds,
            [this, w, h] {
                m_definitionMenu->setFrame(QRectF(w - KPDefinitionMenu::kWidth, 0, KPDefinitionMenu::kWidth, h));
            },
            [self](bool finished) {
                // The closing timer is started once the slide has finished, and not for a player
                // that has exited meanwhile, since the exit has already cancelled its timers.
                if (!self || !finished || self->m_exited)
                    return;
                // Each slide-in gets its own five seconds.
                platform::Dispatch::cancel(self->m_menuTimer);
                self->m_menuTimer = platform::Dispatch::after(kMenuHideDelay, self, [s = self.data()] {
                    s->m_menuTimer = 0;
                    s->hideDefinitionMenu();
                });
            });
    }
    // Filled on every request, also when the menu is already open. `changeDefinition` looks its
    // index up in this list, so both must come from the same array.
    m_definitionMenu->setDefinitionArray(m_videoModel.definitionArray);
    m_definitionMenu->setSelectedStatus(m_selectDefinitionIndex);
}

void KPVideoPlayerViewController::hideDefinitionMenu()
{
    // The menu can be closed by a tap before its time is up; a timer left running would call this
    // method a second time.
    platform::Dispatch::cancel(m_menuTimer);
    m_menuTimer = 0;
    if (!m_definitionMenu)
        return;
    const double w = view()->bounds().width();
    const double h = view()->bounds().height();
    // Held weakly because two closings can overlap: the first to finish deletes the menu, and the
    // second then finds null here.
    QPointer<KPDefinitionMenu> menu = m_definitionMenu;
    QPointer<KPVideoPlayerViewController> self(this);
    platform::View::animate(
        kFadeSeconds,
        [menu, w, h] { menu->setFrame(QRectF(w + KPDefinitionMenu::kWidth, 0, KPDefinitionMenu::kWidth, h)); },
        [self, menu](bool finished) {
            if (!self || !menu || !finished)
                return;
            menu->removeFromSuperview();
            menu->deleteLater();
            // Cleared only if the member still refers to the menu that slid out, so that one built
            // since then is not lost. The next opening after this builds a new menu.
            if (self->m_definitionMenu == menu)
                self->m_definitionMenu = nullptr;
        });
}

// --- the title bar and the wireless route

void KPVideoPlayerViewController::tapBackButton()
{
    exitVideoPlayer();
}

void KPVideoPlayerViewController::airplayConnectedAction(bool connected, bool mirroring)
{
    m_activityAirplay = connected;
    platform::Application& app = platform::Application::shared();
    // With mirroring the call takes the same branch as a lost connection: the placeholder picture
    // is removed and the idle timer is allowed again.
    if (connected && !mirroring) {
        const double w = view()->bounds().width();
        const double h = view()->bounds().height();
        if (!m_airplayActiveImageView) {
            m_airplayActiveImageView = new platform::ImageView(
                QRectF(std::ceil(w - kAirplayPictureWidth) * 0.5, std::ceil(h - kAirplayPictureHeight) * 0.5,
                       kAirplayPictureWidth, kAirplayPictureHeight));
            m_airplayActiveImageView->setImage(KPUtility::imageWithName(QStringLiteral("confrim_login@2x")));
        }
        // The picture is kept when the route is lost and merely taken out of the view, so a new
        // connection puts the same one back.
        if (!m_airplayActiveImageView->superview())
            view()->insertSubviewAbove(m_airplayActiveImageView, m_playerView);
        app.setIdleTimerDisabled(true);
        // The stored position is sought once per player on a wireless route. If connections are
        // reported in quick succession, the pending timer is replaced, so that one seek results.
        if (!m_airplaySeekRcordTime) {
            platform::Dispatch::cancel(m_airplayTimer);
            m_airplayTimer = platform::Dispatch::after(kAirplaySeekDelay, this, [this] {
                m_airplayTimer = 0;
                seekAirplayPlayTimeWithRecord();
            });
        }
    } else {
        if (m_airplayActiveImageView && m_airplayActiveImageView->superview())
            m_airplayActiveImageView->removeFromSuperview();
        app.setIdleTimerDisabled(false);
    }
}

void KPVideoPlayerViewController::seekAirplayPlayTimeWithRecord()
{
    platform::QueuePlayer* p = player();
    if (!p || m_airplaySeekRcordTime)
        return;
    std::optional<platform::MediaTime> target;
    for (const KPWatchingRecordModel& record : KPWatchingRecordManager::shareInstance().watchingArray()) {
        if (record.aid != m_videoModel.aid || record.vid != m_videoModel.vid)
            continue;
        const float d = float(playerItemDuration().seconds());
        const float played = float(KPJson::integerValue(record.playedTime));
        // The three-second rule of `videoLoadFinished` with a different outcome: near the end
        // there is no seek at all, rather than a return to zero. The negated form lets the record
        // through when the duration is NaN.
        if (!(played > d - 3))
            target = platform::MediaTime::makeWithSeconds(played);
        break;
    }
    if (!target)
        return;
    QPointer<KPVideoPlayerViewController> self(this);
    p->seekToTime(*target, [self](bool) {
        if (!self || self->m_exited)
            return;
        self->addTimeObserver();
        // Noted when the seek completes, not when it is asked for. A connection that found no
        // matching record leaves the flag unset, so the next one looks again.
        self->m_airplaySeekRcordTime = true;
    });
}

#include "moc_KPVideoPlayerViewController.cpp"
