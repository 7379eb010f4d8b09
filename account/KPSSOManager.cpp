/*
 * Runs one outside sign-on or one share at a time. A sign-on goes from loginWithSSOType() to the
 * chosen service's manager; the manager's report, if need be after a web page has delivered a
 * code, leads to SSOToServer(), which sends token and profile to the service. A share asks the
 * service for the item, finds a cover image and hands both to the WeChat manager. begin() opens a
 * flow and finish() closes it with its completion. Both raise m_serial, as cancel() does, so a
 * late reply can tell that its flow is gone.
 */
#include "account/KPSSOManager.h"

#include "account/KPQQManager.h"
#include "account/KPSWeiBoManager.h"
#include "account/KPWeiXinManager.h"

#include "common/KPAlbumModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPConfig.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/image/ImageCache.h"
#include "platform/image/ImageDownloader.h"
#include "platform/social/OutsideApp.h"
#include "platform/ui/controllers/NavigationController.h"

#include <QBuffer>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

QString randomState()
{
    // Padded to a fixed 16 hex digits: 0xab becomes "00000000000000ab".
    return QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// The stand-by for a picture whose stored bytes cannot be used; a null image gives an empty array.
QByteArray encoded(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 100);
    return bytes;
}

}  // namespace

KPSSOManager::KPSSOManager()
{
    // A handler already installed stays. The lambda captures nothing and looks the coordinator up
    // at each call, so it holds no pointer to this object.
    if (!platform::social::URLHandBack::hasHandler())
        platform::social::URLHandBack::setHandler([](const QUrl& url) { return KPSSOManager::handleOpenURL(url); });
    // Outside tokens belong to the session that used them: a log-out forgets them.
    connect(&KPUser::shareInstance(), &KPUser::userInfoChanged, this, [this] {
        // A change that leaves the user logged in keeps the tokens.
        if (!KPUser::shareInstance().isLogin())
            forgetTokens();
    });
}

KPSSOManager::~KPSSOManager()
{
    cancel();
}

KPSSOManager& KPSSOManager::instance()
{
    return platform::Services::get<KPSSOManager>();
}

KPQQManager* KPSSOManager::QQ()
{
    // The managers are made on first use, with the coordinator as both delegate and QObject
    // parent, so it deletes them. Code that must not create one reads the member instead of
    // calling this getter.
    if (!m_qq)
        m_qq = new KPQQManager(this, this);
    return m_qq;
}

KPSWeiBoManager* KPSSOManager::SWeiBo()
{
    if (!m_weibo)
        m_weibo = new KPSWeiBoManager(this, this);
    return m_weibo;
}

KPWeiXinManager* KPSSOManager::WeiXin()
{
    if (!m_weixin)
        m_weixin = new KPWeiXinManager(this, this);
    return m_weixin;
}

KPUserDataSource* KPSSOManager::userDataSource()
{
    if (!m_userDataSource) {
        // The data source gets a bare pointer to the client, so the client is made first and kept
        // in a member.
        m_client = KPAFDataSource::manager();
        m_userDataSource = std::make_unique<KPUserDataSource>(m_client.get());
    }
    return m_userDataSource.get();
}

KPViewController* KPSSOManager::viewController() const
{
    // Null as well when the stored controller is of another class, so callers must test the
    // result.
    return qobject_cast<KPViewController*>(m_viewController.data());
}

// Ends the flow silently: the completion is dropped, not called, and a web page on the stack stays
// there. begin() therefore takes the completion out beforehand and closes the page itself.
void KPSSOManager::cancel()
{
    if (m_userDataSource)
        m_userDataSource->cancelAllOperations();
    // Reads the members, not the getters, so that cancelling creates no manager. The casts give
    // the list one common type.
    for (KPBaseManager* manager : {static_cast<KPBaseManager*>(m_qq), static_cast<KPBaseManager*>(m_weibo),
                                   static_cast<KPBaseManager*>(m_weixin)}) {
        if (manager)
            manager->cancelAttempt();
    }
    if (KPViewController* screen = viewController())
        screen->hideLoadingView();
    // A token of an ended sign-on is never sent again without a fresh grant.
    forgetTokens();
    m_block = nullptr;
    m_flow = Flow::None;
    m_weiboState.clear();
    // Requests still under way hold the earlier number, say 4 against 5 now, and their replies are
    // ignored.
    ++m_serial;
}

bool KPSSOManager::handleOpenURL(const QUrl& url)
{
    // The getters create the managers if need be, so a link that arrives before any sign-on or
    // share still finds its receiver. The libraries are asked in turn, and the first to accept the
    // link ends the search.
    KPSSOManager& coordinator = instance();
    KPQQManager* qq = coordinator.QQ();
    if (qq->tencentOAuth()->handleOpenURL(url) || platform::social::QQApiInterface::handleOpenURL(url, qq))
        return true;
    if (platform::social::WXApi::handleOpenURL(url, coordinator.WeiXin()))
        return true;
    return platform::social::WeiboSDK::handleOpenURL(url, coordinator.SWeiBo());
}

void KPSSOManager::begin(Flow flow, KPViewController* viewController, Completion completion)
{
    // The flow this one replaces ends here and hears it, with nothing to show.
    if (m_block || m_flow != Flow::None) {
        // Taken out before cancel(), which would drop it, and called only once the old flow has
        // been cleared away.
        Completion earlier = std::exchange(m_block, {});
        cancel();
        closeWebPage();
        if (earlier)
            earlier(false, QString());
    }
    // Needed even after cancel(), because a start from idle has not raised the number yet.
    ++m_serial;
    m_flow = flow;
    m_viewController = viewController;
    m_block = std::move(completion);
}

// The one way a flow ends with an answer. The completion is called last, when flow, state and
// serial are already reset, so it can start another flow without the rest of this method wiping
// it.
void KPSSOManager::finish(bool ok, const QString& message)
{
    // A share leaves the tokens alone and has no web page to close.
    if (m_flow == Flow::SignOn) {
        forgetTokens();
        closeWebPage();
    }
    m_flow = Flow::None;
    m_weiboState.clear();
    ++m_serial;
    Completion block = std::exchange(m_block, {});
    if (block)
        block(ok, message);
}

void KPSSOManager::closeWebPage()
{
    KPSSOViewController* page = m_webViewController;
    // Cleared before the page is removed, so a further call finds nothing to do.
    m_webViewController = nullptr;
    if (!page)
        return;
    platform::NavigationController* navigation = page->navigationController();
    // A page that is not in a navigation stack is left alone.
    if (!navigation)
        return;
    if (navigation->topViewController() == page) {
        navigation->popViewController(false);
        return;
    }
    // Something lies above the page, so only the page is taken out: login, page, help becomes
    // login, help.
    QList<platform::ViewController*> stack = navigation->viewControllers();
    stack.removeAll(page);
    navigation->setViewControllers(stack, false);
}

void KPSSOManager::forgetTokens()
{
    for (KPBaseManager* manager : {static_cast<KPBaseManager*>(m_qq), static_cast<KPBaseManager*>(m_weibo),
                                   static_cast<KPBaseManager*>(m_weixin)}) {
        if (manager)
            manager->clearOauth();
    }
}

// Follows m_type and may create the manager. Callers must handle null, which stands for a type
// none of the three services has.
KPBaseManager* KPSSOManager::SSOManager()
{
    switch (m_type) {
    case kTypeWeibo:
        return SWeiBo();
    case kTypeQQ:
        return QQ();
    case kTypeWeChat:
        return WeiXin();
    default:
        return nullptr;
    }
}

// The name goes into the form's provider field; an unknown type gives an empty string, not a null
// one.
QString KPSSOManager::providerName(quint64 type)
{
    switch (type) {
    case kTypeWeibo:
        return QStringLiteral("sina");
    case kTypeQQ:
        return QStringLiteral("qq");
    case kTypeWeChat:
        return QStringLiteral("wechat");
    default:
        return QStringLiteral("");
    }
}

void KPSSOManager::loginWithSSOType(quint64 type, KPViewController* viewController, Completion completion)
{
    // Comes before m_type is set, so that an earlier sign-on is ended while its own type still
    // holds.
    begin(Flow::SignOn, viewController, std::move(completion));
    m_type = type;
    KPBaseManager* manager = SSOManager();
    if (!manager) {
        finish(false, QString());
        return;
    }
    // Read after begin() has raised it; if it differs once SSOLogin() returns, the sign-on is
    // already over and the state no longer matters.
    const quint64 serial = m_serial;
    const quint64 state = manager->SSOLogin();
    // The manager may already have answered (a library that refused at once).
    if (serial == m_serial)
        actionWithSSOState(state);
}

// Three ways on: wait for the manager's report, go straight to the service with the token in hand,
// or, for Weibo alone, open the web page.
void KPSSOManager::actionWithSSOState(quint64 state)
{
    if (state == KPBaseManager::kStateTakenOver)
        return;
    if (state == KPBaseManager::kStateTokenHeld) {
        SSOToServer();
        return;
    }
    if (m_type != kTypeWeibo) {
        finish(false, fromUtf8(kWeChatMissingText));
        return;
    }
    KPViewController* screen = viewController();
    platform::NavigationController* navigation = screen ? screen->navigationController() : nullptr;
    // The page can only be pushed onto the navigation of the screen that asked; without one the
    // sign-on ends with no text.
    if (!navigation) {
        finish(false, QString());
        return;
    }
    auto* page = new KPSSOViewController(loginURL());
    page->setTitle(QStringLiteral("新浪微博登录"));
    page->setAdelegate(this);
    // Remembered so that closeWebPage() can find the page, wherever it then is in the stack.
    m_webViewController = page;
    navigation->pushViewController(page, true);
}

QString KPSSOManager::loginURL()
{
    if (m_type != kTypeWeibo)
        return {};
    // Each call makes a new state, so building the address again makes a redirect from an earlier
    // page fail the comparison.
    m_weiboState = randomState();
    // The redirect address is percent-encoded because it is itself a query value: its ":" and "/"
    // become %3A and %2F.
    return KPConfig::weiboApiRoot() + QStringLiteral("/oauth2/authorize?client_id=") + KPConfig::weiboAppKey()
        + QStringLiteral("&redirect_uri=") + QString::fromLatin1(QUrl::toPercentEncoding(KPConfig::weiboRedirectUrl()))
        + QStringLiteral("&response_type=code&display=mobile&state=") + m_weiboState;
}

void KPSSOManager::webViewDidSucceedWithCode(const QString& url)
{
    // An empty state means no page is awaited, or its redirect has been used already.
    if (m_flow != Flow::SignOn || m_type != kTypeWeibo || m_weiboState.isEmpty())
        return;
    const QVariantMap items = platform::social::handBackItems(QUrl(url));
    // A redirect without this attempt's state did not come from this attempt.
    if (items.value(QStringLiteral("state")).toString() != m_weiboState) {
        finish(false, QStringLiteral("授权失败"));
        return;
    }
    // The state serves once; a second redirect from the same page stops at the check above.
    m_weiboState.clear();
    const QString code = items.value(QStringLiteral("code")).toString();
    if (code.isEmpty()) {
        // access_denied is OAuth's word for a user who refused, so it reads as a cancelled log-in
        // and not as a failure.
        const bool denied = items.value(QStringLiteral("error")).toString() == QLatin1String("access_denied");
        finish(false, denied ? QStringLiteral("取消登录") : QStringLiteral("授权失败"));
        return;
    }
    SWeiBo()->requestAccessTokenWithAuthorizeCode(code);
}

bool KPSSOManager::isReportOfCurrentSignOn(KPBaseManager* manager)
{
    // Keeps out a manager that reports during a share, after the flow has ended, or for a sign-on
    // that another service's has replaced.
    return m_flow == Flow::SignOn && manager && manager == SSOManager();
}

void KPSSOManager::didAppReceiveWithResponse(KPBaseManager* manager, const std::optional<QString>& message)
{
    if (!isReportOfCurrentSignOn(manager))
        return;
    // No message means the grant succeeded. A message, even an empty one, means failure and is
    // passed on as it is.
    if (message) {
        finish(false, *message);
        return;
    }
    SSOToServer();
}

void KPSSOManager::didHttpResponse(KPBaseManager* manager)
{
    if (!isReportOfCurrentSignOn(manager))
        return;
    // Closed before the service is asked, so the loading view appears on a screen the page no
    // longer covers.
    closeWebPage();
    SSOToServer();
}

void KPSSOManager::didHttpFailWithError(KPBaseManager* manager, const platform::Error& error)
{
    if (isReportOfCurrentSignOn(manager))
        finish(false, error.localizedDescription());
}

// Takes the model by non-const reference because nick() and gender() store what they settle: a
// gender "f" goes out as "2" and stays "2" in the model.
QVariantMap KPSSOManager::signOnForm(quint64 type, KPSSOAuthModel& oauth)
{
    // A default-built QString is null; it is sent as empty text, so each key carries a string.
    auto nonNull = [](const QString& text) { return text.isNull() ? QStringLiteral("") : text; };
    KPSSOUserInfo& profile = oauth.userInfo;
    return QVariantMap{{QStringLiteral("provider"), providerName(type)},
                       {QStringLiteral("token"), nonNull(oauth.token)},
                       {QStringLiteral("expire_time"), nonNull(oauth.expires_in)},
                       {QStringLiteral("openid"), nonNull(oauth.openId)},
                       {QStringLiteral("nick"), nonNull(profile.nick())},
                       {QStringLiteral("show_name"), nonNull(profile.show_name)},
                       {QStringLiteral("province"), nonNull(profile.province)},
                       {QStringLiteral("city"), nonNull(profile.city)},
                       {QStringLiteral("location"), nonNull(profile.location)},
                       {QStringLiteral("image_url"), nonNull(profile.image_url)},
                       {QStringLiteral("gender"), nonNull(profile.gender())},
                       {QStringLiteral("unionid"), nonNull(profile.unionid)}};
}

void KPSSOManager::SSOToServer()
{
    KPBaseManager* manager = SSOManager();
    if (!manager) {
        finish(false, QString());
        return;
    }
    // Guarded because the screen may be destroyed while the request runs.
    QPointer<KPViewController> screen = viewController();
    if (screen)
        screen->showLoadingView(QStringLiteral("登录中..."));
    const QVariantMap form = signOnForm(m_type, manager->oauth());
    const quint64 serial = m_serial;
    userDataSource()->ssoLogin(form, [this, serial, screen](bool ok, const KPCallBackResult& result) {
        if (screen)
            screen->hideLoadingView();
        // The sign-on was cancelled or replaced while the service was answering; calling finish()
        // here would end the newer flow.
        if (serial != m_serial)
            return;
        finish(ok, ok ? QString() : KPCallBackMessage(result));
    });
}

// Targets 0 and 1 both go to WeChat and differ only in the scene. The scene is set on the one
// shared manager, so this must be called again just before sending.
KPBaseManager* KPSSOManager::shareManagerWithType(quint64 target)
{
    if (target > 1)
        return nullptr;
    WeiXin()->setScene(int(target));
    return WeiXin();
}

QString KPSSOManager::shareToWhichWithType(quint64 target)
{
    return target <= 1 ? QStringLiteral("wechat") : QString();
}

KPShareSubject KPSSOManager::subjectOf(const KPAlbumModel& album)
{
    return KPShareSubject{1, album.name, album.album_id, album.background_image_vertical_640x1136};
}

void KPSSOManager::shareMediaToWhich(quint64 target, const KPAlbumModel& album, KPViewController* viewController,
                                     Completion completion)
{
    shareMediaToWhich(target, subjectOf(album), viewController, std::move(completion));
}

void KPSSOManager::shareMediaToWhich(quint64 target, const KPShareSubject& subject, KPViewController* viewController,
                                     Completion completion)
{
    KPBaseManager* manager = shareManagerWithType(target);
    // These checks come before begin(), so a share that cannot start answers its own completion
    // and leaves a running flow undisturbed.
    if (!manager || !manager->isReady()) {
        if (completion)
            completion(false, fromUtf8(kNotInstalledText));
        return;
    }
    if ((subject.cmsType != 1 && subject.cmsType != 2) || subject.id.isEmpty() || !viewController) {
        if (completion)
            completion(false, QStringLiteral("参数错误"));
        return;
    }
    begin(Flow::Share, viewController, std::move(completion));
    const quint64 serial = m_serial;
    const QString url = KPProxyProtocol::shareType(subject.cmsType, shareToWhichWithType(target), subject.id);
    // Runs on the screen's data source, which cancel() does not stop through its own; the serial
    // check in both callbacks is what drops a late reply.
    viewController->dataSource()->GET(
        url,
        [this, serial, subject, target](platform::RequestOperation*, const QJsonValue& reply) {
            if (serial != m_serial)
                return;
            if (!KPAFDataSource::statusIsNormal(reply)) {
                // The service's own explanation is preferred to the general text.
                const QString text = KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
                finish(false, text.isEmpty() ? QStringLiteral("分享失败") : text);
                return;
            }
            KPShareItem item(KPJson::object(reply.toObject(), QLatin1StringView("data")));
            // A share must lead somewhere: without the page it would point at nothing.
            if (item.redirectUrl.isEmpty()) {
                finish(false, QStringLiteral("分享失败"));
                return;
            }
            // Name and fallback picture come from the subject, not from the reply. The type
            // carries the target on to shareVideoWithItem(), which picks the scene by it.
            item.title = subject.name;
            item.defaultImageUrl = subject.defaultImageUrl;
            item.type = target;
            item.setCmsType(subject.cmsType);
            checkImageLoadWithShareItem(item);
        },
        [this, serial](platform::RequestOperation*, const platform::Error& error) {
            if (serial == m_serial)
                finish(false, KPError::errorWithError(error).localizedDescription());
        });
}

void KPSSOManager::checkImageLoadWithShareItem(const KPShareItem& item)
{
    // The item's own cover comes first; the subject's picture stands in when that is empty.
    const QString address = KPUtility::isEmptyString(item.coverImageUrl) ? item.defaultImageUrl : item.coverImageUrl;
    const QUrl url(address);
    platform::ImageDownloader& downloader = platform::ImageDownloader::shared();
    const QString key = platform::ImageDownloader::cacheKeyForURL(url);
    // An address that yields no key skips the cache and goes on to the download.
    const QImage cached = key.isEmpty() ? QImage() : downloader.cachedImageForKey(key);
    if (!cached.isNull()) {
        KPShareItem ready = item;
        const QByteArray bytes = downloader.imageCache().diskDataForKey(key);
        // The stored file's bytes are used as they are when they decode. A picture held without a
        // usable file is encoded anew as JPEG.
        ready.setCoverImageData(platform::ImageCache::decode(bytes, key).isNull() ? encoded(cached) : bytes);
        shareVideoWithItem(ready);
        return;
    }
    const quint64 serial = m_serial;
    downloader.download(url, 0, {},
                        [this, serial, item, key](const QImage& image, const platform::Error&, platform::ImageCacheType,
                                                  bool finished, const QUrl&) {
                            // Calls before the final one are passed over, so the item is shared
                            // once.
                            if (!finished || serial != m_serial)
                                return;
                            KPShareItem ready = item;
                            // A failed download does not stop the share; the item then goes out
                            // without cover data.
                            if (!image.isNull()) {
                                const QByteArray bytes =
                                    platform::ImageDownloader::shared().imageCache().diskDataForKey(key);
                                const bool decodes = !platform::ImageCache::decode(bytes, key).isNull();
                                ready.setCoverImageData(decodes ? bytes : encoded(image));
                            }
                            shareVideoWithItem(ready);
                        });
}

void KPSSOManager::shareVideoWithItem(const KPShareItem& item)
{
    // The library and the tips it leads to belong on the main thread.
    if (!platform::Dispatch::isMainThread()) {
        platform::Dispatch::mainAsync(this, [this, item] { shareVideoWithItem(item); });
        return;
    }
    // Checked after the hop to the main thread, since the flow may have ended in between.
    if (m_flow != Flow::Share)
        return;
    if (!viewController()) {
        finish(false, QString());
        return;
    }
    // Asks for the manager again to set the scene for this item; the type test keeps other targets
    // from reaching it.
    KPBaseManager* manager = item.type <= 1 ? shareManagerWithType(item.type) : nullptr;
    if (!manager) {
        finish(false, QStringLiteral("分享失败"));
        return;
    }
    const bool accepted = manager->shareMediaItem(item);
    // The flow ends as soon as the library accepts or refuses the item, so true means handed over,
    // not that the user has sent it.
    finish(accepted, accepted ? QString() : KPWeiXinManager::tipForCode(-3));
}

#include "moc_KPSSOManager.cpp"
