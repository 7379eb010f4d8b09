#pragma once
// The sign-on coordinator, one per process (a service of the container): runs a
// sign-on through WeChat, QQ or Weibo to a service session, and a share of an album
// or a special topic to WeChat (the share transport: share text, cover, send). It
// owns the three platform managers and routes the URLs that outside apps hand back
// to the application. One flow at a time: each sign-on or share answers its caller
// exactly once, a newer flow first answers the one it replaces (with no message), and
// late reports of an earlier flow are dropped. Tokens from an outside service are
// forgotten when the sign-on ends (answered, cancelled or replaced) and on log-out.
// Main thread.

#include "account/KPBaseManager.h"
#include "account/KPSSOViewController.h"
#include "account/KPShareItem.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class KPAFDataSource;
class KPQQManager;
class KPSWeiBoManager;
class KPUserDataSource;
class KPViewController;
class KPWeiXinManager;
struct KPAlbumModel;

// What a share needs of the shared record: album (1) or special topic (2), its name,
// id and default picture.
struct KPShareSubject {
    quint64 cmsType = 0;
    QString name;
    QString id;
    QString defaultImageUrl;
};

class KPSSOManager final : public QObject, public KPBaseManagerDelegate, public KPSSOViewControllerDelegate {
    Q_OBJECT
public:
    using Completion = std::function<void(bool ok, const QString& message)>;

    // Sign-on types: the tags of the sign-on buttons.
    static constexpr quint64 kTypeWeibo = 0;
    static constexpr quint64 kTypeQQ = 1;
    static constexpr quint64 kTypeWeChat = 2;
    static constexpr char kNotInstalledText[] = "很抱歉，您未安装该应用\n请安装后重试!";
    static constexpr char kWeChatMissingText[] = "未安装微信,请使用其他方式登录";

    KPSSOManager();
    ~KPSSOManager() override;

    static KPSSOManager& instance();

    KPQQManager* QQ();
    KPSWeiBoManager* SWeiBo();
    KPWeiXinManager* WeiXin();
    KPUserDataSource* userDataSource();

    // Ends the current flow without answering it: requests are cancelled, the
    // pending completion is dropped, held outside tokens are forgotten and the
    // loading overlay goes.
    void cancel();

    // The application's routing of a URL handed back by an outside app: QQ, then
    // WeChat, then Weibo, each taking only its own scheme. False when nobody took it.
    static bool handleOpenURL(const QUrl& url);

    // completion: (true, empty) once the service accepted the sign-on and the session
    // is stored, else (false, the message to show; empty when there is nothing to say).
    void loginWithSSOType(quint64 type, KPViewController* viewController, Completion completion);
    void actionWithSSOState(quint64 state);

    // target 0 a WeChat friend, 1 WeChat moments. completion: (true, empty) once the
    // WeChat library accepted the message, else (false, message).
    void shareMediaToWhich(quint64 target, const KPAlbumModel& album, KPViewController* viewController,
                           Completion completion);
    void shareMediaToWhich(quint64 target, const KPShareSubject& subject, KPViewController* viewController,
                           Completion completion);
    [[nodiscard]] static KPShareSubject subjectOf(const KPAlbumModel& album);
    void checkImageLoadWithShareItem(const KPShareItem& item);
    void shareVideoWithItem(const KPShareItem& item);

    [[nodiscard]] KPBaseManager* shareManagerWithType(quint64 target);
    [[nodiscard]] static QString shareToWhichWithType(quint64 target);
    // The Weibo web sign-on page's address, with this attempt's state; empty unless the
    // type is Weibo.
    [[nodiscard]] QString loginURL();
    [[nodiscard]] KPBaseManager* SSOManager();
    [[nodiscard]] static QString providerName(quint64 type);
    // The twelve fields of the sign-on request from a manager's token and profile.
    [[nodiscard]] static QVariantMap signOnForm(quint64 type, KPSSOAuthModel& oauth);
    void SSOToServer();

    [[nodiscard]] quint64 type() const { return m_type; }
    [[nodiscard]] KPViewController* viewController() const;
    [[nodiscard]] KPSSOViewController* webViewController() const { return m_webViewController; }
    [[nodiscard]] bool isBusy() const { return bool(m_block); }

    void webViewDidSucceedWithCode(const QString& url) override;
    void didAppReceiveWithResponse(KPBaseManager* manager, const std::optional<QString>& message) override;
    void didHttpResponse(KPBaseManager* manager) override;
    void didHttpFailWithError(KPBaseManager* manager, const platform::Error& error) override;

private:
    enum class Flow { None, SignOn, Share };
    void begin(Flow flow, KPViewController* viewController, Completion completion);
    void finish(bool ok, const QString& message);
    void closeWebPage();
    [[nodiscard]] bool isReportOfCurrentSignOn(KPBaseManager* manager);
    void forgetTokens();

    std::unique_ptr<KPAFDataSource> m_client;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
    KPQQManager* m_qq = nullptr;
    KPSWeiBoManager* m_weibo = nullptr;
    KPWeiXinManager* m_weixin = nullptr;
    quint64 m_type = 0;
    QPointer<QObject> m_viewController;
    QPointer<KPSSOViewController> m_webViewController;
    Completion m_block;
    Flow m_flow = Flow::None;
    quint64 m_serial = 0;
    QString m_weiboState;
};
