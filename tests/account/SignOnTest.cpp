// Outside sign-on end to end: the outside apps scripted per case, their hand-backs
// routed through the application's URL routing, the outside web APIs and the
// service's sign-on request on the stand-in; the records the replies become.

#include "account/KPQQManager.h"
#include "account/KPSSOAuthModel.h"
#include "account/KPSSOManager.h"
#include "account/KPSSOViewController.h"
#include "account/KPSWeiBoManager.h"
#include "account/KPWeiXinManager.h"
#include "tests/account/AccountFixture.h"

#include "service/KPConfig.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/net/URLRequest.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <optional>

namespace {

using accounttest::Answers;
using platform::social::OutsideService;
using platform::social::Outcome;

class SignOnTest : public accounttest::AccountTest {
protected:
    // Takes the params of the latest sign-on request. If there are none, Qt turns the missing
    // value into an empty object, so the comparisons in a test read empty strings and fail there
    // instead of crashing.
    QJsonObject lastSignOn() const
    {
        return standIn().lastRequest(QStringLiteral("/api/user/login/sso")).value(QStringLiteral("params")).toObject();
    }
    static QString text(const char* key) { return platform::Bundle::localizedString(QString::fromLatin1(key)); }
};

// The type decides which reply fields are read: 0 uses name and profile_image_url, 1 uses nickname
// and figureurl_1, 2 uses nickname and headimgurl. Gender comes out as text in one scale: "m"
// becomes "1", "女" becomes "2", and a sex of 0 or of an unusable "n" becomes "0".
TEST(SSORecordsTest, ProfilesOfTheThreeServicesBecomeOneSetOfFields)
{
    struct Case {
        qint64 type;
        const char* reply;
        const char* nick;
        const char* image;
        const char* gender;
        const char* city;
        const char* location;
        const char* unionid;
    };
    // The odd rows matter most. A JSON null city becomes an empty string, the QQ reply's location
    // "x" is dropped, and type 7 leaves the nick empty although the reply has a nickname, because
    // no field names belong to that type.
    const Case cases[] = {
        {0, R"({"name":"wb","profile_image_url":"p0","gender":"m","city":"5","location":"北京"})", "wb", "p0", "1", "5",
         "北京", ""},
        {1, R"({"nickname":"qq","figureurl_1":"p1","gender":"女","city":null,"location":"x"})", "qq", "p1", "2", "", "",
         ""},
        {2, R"({"nickname":"wx","headimgurl":"p2","sex":0,"city":"深圳","unionid":"u"})", "wx", "p2", "0", "深圳", "",
         "u"},
        {2, R"({"nickname":"wx","sex":"n"})", "wx", "", "0", "", "", ""},
        {7, R"({"nickname":"other"})", "", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        KPSSOUserInfo info(QJsonDocument::fromJson(c.reply).object(), c.type);
        EXPECT_EQ(info.nick(), QString::fromUtf8(c.nick)) << c.reply;
        EXPECT_EQ(info.image_url, QString::fromUtf8(c.image)) << c.reply;
        EXPECT_EQ(info.gender(), QString::fromUtf8(c.gender)) << c.reply;
        EXPECT_EQ(info.city, QString::fromUtf8(c.city)) << c.reply;
        EXPECT_EQ(info.location, QString::fromUtf8(c.location)) << c.reply;
        EXPECT_EQ(info.unionid, QString::fromUtf8(c.unionid)) << c.reply;
        // QString compares a null and an empty string as equal, so the comparisons above cannot
        // tell them apart; this line asks separately that show_name is set to something, even if
        // only to an empty string.
        EXPECT_FALSE(info.show_name.isNull());
    }
    // A profile no reply filled is empty; one never given a nick has the default.
    EXPECT_EQ(KPSSOAuthModel().userInfo.show_name, QString());
    KPSSOAuthModel empty;
    EXPECT_EQ(empty.userInfo.nick(), QString());
    EXPECT_EQ(KPSSOUserInfo().nick(), QStringLiteral("栎川网友"));
}

// Which simulated apps this machine has is named in KP_OUTSIDE_APPS (the bundled run
// names all three); without it none, and tests install them by hand.
TEST(OutsideAppsTest, TheAppsThisMachineHasAreNamedByTheEnvironment)
{
    struct Case {
        const char* apps;  // null: unset
        bool wechat;
        bool qq;
        bool weibo;
    };
    // Names may be split by commas or spaces, empty entries are skipped and case is ignored, so "
    // QQ  Weibo " gives two apps. An entry has to match whole: "qqq" is not qq, and "sina" does
    // not stand for weibo. An unset variable and an empty one both mean no apps.
    const Case cases[] = {
        {nullptr, false, false, false},     {"wechat,qq,weibo", true, true, true},    {"", false, false, false},
        {" QQ  Weibo ", false, true, true}, {"wechat,,sina,qqq", true, false, false},
    };
    // The optional keeps "unset" apart from "set but empty", so the end of the test can put back
    // exactly what the run started with. The checks in the loop are EXPECTs, which let the test go
    // on to that restore after a failed row.
    const std::optional<QByteArray> saved =
        qEnvironmentVariableIsSet("KP_OUTSIDE_APPS") ? std::optional(qgetenv("KP_OUTSIDE_APPS")) : std::nullopt;
    for (const Case& c : cases) {
        if (c.apps)
            qputenv("KP_OUTSIDE_APPS", c.apps);
        else
            qunsetenv("KP_OUTSIDE_APPS");
        // Made anew for each row, after the variable has changed, so that nothing read for an
        // earlier row can answer for this one.
        const platform::social::OutsideApp apps;
        EXPECT_EQ(apps.isInstalled(OutsideService::WeChat), c.wechat) << (c.apps ? c.apps : "unset");
        EXPECT_EQ(apps.isInstalled(OutsideService::QQ), c.qq) << (c.apps ? c.apps : "unset");
        EXPECT_EQ(apps.isInstalled(OutsideService::Weibo), c.weibo) << (c.apps ? c.apps : "unset");
    }
    if (saved)
        qputenv("KP_OUTSIDE_APPS", *saved);
    else
        qunsetenv("KP_OUTSIDE_APPS");
}

// checkClientState gives 0 whenever the app is installed, whatever is held. Without the app it
// gives 2 if both token and openId are held, and 1 if either is empty: "t" with "o" is 2, "t"
// alone or "o" alone is 1.
TEST_F(SignOnTest, ClientStateFollowsTheAppAndTheHeldToken)
{
    KPWeiXinManager& manager = *KPSSOManager::instance().WeiXin();
    struct Case {
        bool installed;
        const char* token;
        const char* openId;
        quint64 state;
    };
    const Case cases[] = {{true, "t", "o", 0}, {true, "", "", 0}, {false, "t", "o", 2}, {false, "t", "", 1},
                          {false, "", "o", 1}};
    for (const Case& c : cases) {
        outsideApp().setInstalled(OutsideService::WeChat, c.installed);
        manager.oauth().token = QString::fromUtf8(c.token);
        manager.oauth().openId = QString::fromUtf8(c.openId);
        EXPECT_EQ(manager.checkClientState(), c.state) << c.installed << c.token << c.openId;
    }
}

TEST_F(SignOnTest, EachServiceSignsOnWithItsTokenAndProfile)
{
    struct Case {
        OutsideService service;
        bool installed;
        const char* provider;
        const char* expire;
        const char* nick;
        const char* gender;
        const char* location;
        const char* unionid;
    };
    // The provider sent for Weibo is "sina", not the service's own name. QQ appears twice with
    // equal expectations, because sign-on with and without its app has to send the same form. The
    // expiry is compared as text, as it travels in the form.
    const Case cases[] = {
        {OutsideService::WeChat, true, "wechat", "7200", "微信用户1", "1", "", "union-1"},
        {OutsideService::QQ, false, "qq", "7776000", "QQ用户1", "1", "", ""},
        {OutsideService::QQ, true, "qq", "7776000", "QQ用户1", "1", "", ""},
        {OutsideService::Weibo, true, "sina", "157679999", "微博用户1", "1", "北京 朝阳区", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(standIn().reset());
        // KPUser is one shared instance; without this logout the isLogin check further down could
        // pass on the session left by the row before.
        KPUser::shareInstance().logout();
        script(c.service, c.installed);
        Answers answers;
        // Turns the enum value into the sign-on type, which counts the other way: 0 becomes 2, 1
        // stays 1, and the remaining one becomes 0. This gives the pairs written out in the tables
        // of the other tests: WeChat with 2, QQ with 1, Weibo with 0.
        KPSSOManager::instance().loginWithSSOType(quint64(c.service) == 0 ? 2 : quint64(c.service) == 1 ? 1 : 0, m_root,
                                                  answers.block());
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.count > 0; })) << c.provider;
        EXPECT_TRUE(answers.ok) << c.provider << answers.message.toStdString();
        const QJsonObject form = lastSignOn();
        EXPECT_EQ(form.value(QStringLiteral("provider")).toString(), QString::fromUtf8(c.provider));
        EXPECT_EQ(form.value(QStringLiteral("token")).toString(), QStringLiteral("token-1"));
        EXPECT_EQ(form.value(QStringLiteral("openid")).toString(), QStringLiteral("openid-1"));
        EXPECT_EQ(form.value(QStringLiteral("expire_time")).toString(), QString::fromUtf8(c.expire)) << c.provider;
        EXPECT_EQ(form.value(QStringLiteral("nick")).toString(), QString::fromUtf8(c.nick));
        EXPECT_EQ(form.value(QStringLiteral("gender")).toString(), QString::fromUtf8(c.gender));
        EXPECT_EQ(form.value(QStringLiteral("location")).toString(), QString::fromUtf8(c.location));
        EXPECT_EQ(form.value(QStringLiteral("unionid")).toString(), QString::fromUtf8(c.unionid));
        // A missing key also reads as an empty string, so this accepts a form without show_name as
        // well as one that sends it empty.
        EXPECT_EQ(form.value(QStringLiteral("show_name")).toString(), QString());
        EXPECT_TRUE(KPUser::shareInstance().isLogin());
        // The account's passport is the provider and the outside id joined by an underscore, for
        // example sina_openid-1, so equal ids at two services give two different passports.
        EXPECT_EQ(KPUser::shareInstance().userInfo()->passport,
                  QString::fromUtf8(c.provider) + QStringLiteral("_openid-1"));
        // The outside token served this sign-on only.
        EXPECT_TRUE(KPSSOManager::instance().SSOManager()->oauth().token.isEmpty());
        // The WeChat code exchange carried none of the service's own headers.
        if (c.service == OutsideService::WeChat) {
            const QJsonObject exchange = standIn().lastRequest(QStringLiteral("/sns/oauth2/access_token"));
            EXPECT_FALSE(exchange.value(QStringLiteral("headers")).toObject().contains(QStringLiteral("uid")));
        }
    }
}

TEST_F(SignOnTest, RefusalsAndFailuresAnswerOnceWithTheirMessage)
{
    struct Case {
        OutsideService service;
        quint64 type;
        bool installed;
        Outcome outcome;
        QString message;
    };
    // The WeChat row without the app scripts a Grant, which shows that the missing app ends the
    // sign-on before any outcome counts. QQ without its app still goes ahead: its Deny comes back
    // with a message of its own, not with a "not installed" one.
    const Case cases[] = {
        {OutsideService::WeChat, 2, true, Outcome::Cancel, text("weixin_cancel")},
        {OutsideService::WeChat, 2, true, Outcome::Deny, text("weixin_auty_deny")},
        {OutsideService::WeChat, 2, true, Outcome::Fail, text("weixin_error_common")},
        {OutsideService::WeChat, 2, false, Outcome::Grant, QStringLiteral("未安装微信,请使用其他方式登录")},
        {OutsideService::QQ, 1, true, Outcome::Cancel, QStringLiteral("取消登录")},
        {OutsideService::QQ, 1, false, Outcome::Deny, QStringLiteral("登录失败")},
        {OutsideService::QQ, 1, true, Outcome::Fail, QStringLiteral("授权失败")},
        {OutsideService::Weibo, 0, true, Outcome::Cancel, QStringLiteral("取消登录")},
        {OutsideService::Weibo, 0, true, Outcome::Deny, QStringLiteral("授权被拒绝")},
        {OutsideService::Weibo, 0, true, Outcome::Fail, QStringLiteral("授权失败")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(standIn().reset());
        script(c.service, c.installed, c.outcome);
        Answers answers;
        KPSSOManager::instance().loginWithSSOType(c.type, m_root, answers.block());
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.count > 0; })) << c.message.toStdString();
        // The wait above ends at the first answer. Running the event loop a little longer gives a
        // wrongly repeated answer the chance to arrive before the count is compared with 1.
        testsupport::spin(50);
        EXPECT_EQ(answers.count, 1);
        EXPECT_FALSE(answers.ok);
        EXPECT_EQ(answers.message, c.message);
        // A refusal has to stop the flow before anything is sent: neither the service's sign-on
        // nor, for WeChat, the exchange of a code for a token may have been requested.
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/login/sso")), 0);
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/sns/oauth2/access_token")), 0);
    }
}

TEST_F(SignOnTest, BadOutsideRepliesEndTheSignOnWithoutAServiceRequest)
{
    struct Case {
        const char* path;
        int http;
        const char* body;
        const char* message;
    };
    // All four replies come with HTTP 200, so the body alone has to reveal the failure: an
    // errcode, text that is not JSON, or an array where an object is expected. The first two rows
    // stop at the code exchange and the last two at the profile, each with that step's message.
    const Case cases[] = {
        {"sns/oauth2/access_token", 200, R"({"errcode":40163,"errmsg":"code been used"})", "授权码失败"},
        {"sns/oauth2/access_token", 200, "not json", "授权码失败"},
        {"sns/userinfo", 200, R"({"errcode":40003})", "获取微信用户信息失败"},
        {"sns/userinfo", 200, "[1,2]", "获取微信用户信息失败"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(standIn().reset());
        // The fault has to be in place before the sign-on starts, because the request it spoils
        // follows without further action by the test.
        control(QStringLiteral("/_control/signon/fault"),
                QJsonObject{{QStringLiteral("path"), QString::fromUtf8(c.path)},
                            {QStringLiteral("http"), c.http},
                            {QStringLiteral("body"), QString::fromUtf8(c.body)}});
        script(OutsideService::WeChat, true);
        Answers answers;
        KPSSOManager::instance().loginWithSSOType(2, m_root, answers.block());
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.count > 0; })) << c.body;
        EXPECT_FALSE(answers.ok);
        EXPECT_EQ(answers.message, QString::fromUtf8(c.message)) << c.body;
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/login/sso")), 0);
    }
}

TEST_F(SignOnTest, ServiceRefusalAndTransportFailureReachTheCaller)
{
    // Here the outside part succeeds and the service itself refuses. Its statusText has to reach
    // the caller word for word, and the user must stay logged out although an outside token was
    // obtained.
    control(QStringLiteral("/_control/account/fault"),
            QJsonObject{{QStringLiteral("path"), QStringLiteral("user/login/sso")},
                        {QStringLiteral("status"), 403},
                        {QStringLiteral("statusText"), QStringLiteral("账号已被封禁")}});
    script(OutsideService::QQ, true);
    Answers refused;
    KPSSOManager::instance().loginWithSSOType(1, m_root, refused.block());
    ASSERT_TRUE(testsupport::waitUntil([&] { return refused.count > 0; }));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, QStringLiteral("账号已被封禁"));
    EXPECT_FALSE(KPUser::shareInstance().isLogin());

    qputenv("KP_QQ_OAUTH_ROOT", QStringLiteral("https://127.0.0.1:%1").arg(standIn().closingPort()).toUtf8());
    Answers failed;
    KPSSOManager::instance().loginWithSSOType(1, m_root, failed.block());
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count > 0; }));
    EXPECT_FALSE(failed.ok);
}

TEST_F(SignOnTest, HandBacksOfOtherAttemptsOrUnknownSchemesAreNotHeard)
{
    // False tells the caller that no outside service claimed the address. Compare the hand-back
    // with a foreign state below, which is claimed by its scheme and still has no effect.
    EXPECT_FALSE(KPSSOManager::handleOpenURL(QUrl(QStringLiteral("other://oauth?code=code-1"))));
    EXPECT_FALSE(KPSSOManager::handleOpenURL(QUrl(QStringLiteral("not a url"))));

    // A hand-back with a state of its own: taken by the library, ignored by the manager.
    script(OutsideService::WeChat, true);
    platform::social::Script forged;
    forged.state = QStringLiteral("forged");
    outsideApp().setScript(OutsideService::WeChat, forged);
    Answers answers;
    KPSSOManager::instance().loginWithSSOType(2, m_root, answers.block());
    // Waits for the hand-back and not for an answer, because an ignored hand-back never brings
    // one. The spin that follows leaves time for a wrongly started code exchange to show up in the
    // request count.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !outsideApp().handedBack().isEmpty(); }));
    testsupport::spin(100);
    EXPECT_TRUE(outsideApp().handedBack().last().taken);
    EXPECT_EQ(answers.count, 0);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/sns/oauth2/access_token")), 0);

    // A late answer of a replaced attempt changes nothing for the new one.
    outsideApp().setScript(OutsideService::WeChat, platform::social::Script());
    // With answers held, two attempts can be started one after the other and both of their
    // hand-backs kept back until the second attempt has replaced the first.
    outsideApp().setHoldAnswers(true);
    Answers second;
    KPSSOManager::instance().loginWithSSOType(2, m_root, second.block());
    // This counter belongs to the attempt with the foreign state, which was still pending.
    // Starting another sign-on is what ends it.
    EXPECT_EQ(answers.count, 1);  // the replaced flow heard its end, with nothing to say
    EXPECT_EQ(answers.message, QString());
    // Has to be read before the third attempt starts, since that attempt puts its own state in
    // this place.
    const QString firstState = KPSSOManager::instance().WeiXin()->pendingState();
    Answers third;
    KPSSOManager::instance().loginWithSSOType(2, m_root, third.block());
    EXPECT_NE(KPSSOManager::instance().WeiXin()->pendingState(), firstState);
    // Both held hand-backs arrive now, but only the later one carries the pending state. That
    // leaves a single code exchange, and the second attempt's count of 1 comes from being
    // replaced, not from its late hand-back.
    EXPECT_EQ(outsideApp().deliverHeld(), 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return third.count > 0; }));
    EXPECT_TRUE(third.ok);
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/sns/oauth2/access_token")), 1);
}

// An explicit cancel is silent, unlike replacement by another sign-on, which answers the old
// caller once with an empty message.
TEST_F(SignOnTest, CancellingDuringTheServiceRequestAnswersNothing)
{
    script(OutsideService::QQ, true);
    Answers answers;
    KPSSOManager::instance().loginWithSSOType(1, m_root, answers.block());
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(QStringLiteral("/user/get_user_info")) > 0; }));
    // The request count only proves that the profile was asked for. A filled nick proves that the
    // reply was read, so the cancel falls into the step after the profile.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !KPSSOManager::instance().QQ()->oauth().userInfo.nick().isEmpty(); }));
    KPSSOManager::instance().cancel();
    testsupport::spin(300);
    EXPECT_EQ(answers.count, 0);
}

// A sign-on ended while the service's request runs (its screen left, or another flow
// took its place) keeps no outside token: the next sign-on with the app missing gets
// nothing to send.
TEST_F(SignOnTest, ASignOnEndedDuringTheServiceRequestKeepsNoToken)
{
    // Runs the same story twice, once ended by cancel and once by another flow. Both must leave
    // the WeChat manager without a token, though the first caller hears something only in the
    // second case.
    const QString signOn = QStringLiteral("/api/user/login/sso");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "replaced" : "cancelled");
        ASSERT_TRUE(standIn().reset());
        script(OutsideService::WeChat, true);
        // Holds back the sign-on request so that the flow can be ended while it is still running;
        // the request count reaching 1 shows that it has been received.
        control(QStringLiteral("/_control/hold"),
                QJsonObject{{QStringLiteral("path"), signOn}, {QStringLiteral("before"), 400}});
        Answers first;
        KPSSOManager::instance().loginWithSSOType(2, m_root, first.block());
        ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(signOn) == 1; }));
        if (replaced) {
            // The replacing flow is scripted to be cancelled in the QQ app, so it ends without a
            // sign-on request of its own and the expected total stays at 1.
            script(OutsideService::QQ, true, Outcome::Cancel);
            Answers other;
            KPSSOManager::instance().loginWithSSOType(1, m_root, other.block());
            ASSERT_TRUE(testsupport::waitUntil([&] { return other.count > 0; }));
        } else {
            KPSSOManager::instance().cancel();
        }
        // Removing the app makes a leftover token visible: checkClientState tells a missing app
        // with a held token (2) from one without (1). The "not installed" message therefore shows
        // that nothing was kept.
        outsideApp().setInstalled(OutsideService::WeChat, false);
        Answers next;
        KPSSOManager::instance().loginWithSSOType(2, m_root, next.block());
        ASSERT_TRUE(testsupport::waitUntil([&] { return next.count > 0; }));
        EXPECT_FALSE(next.ok);
        EXPECT_EQ(next.message, QStringLiteral("未安装微信,请使用其他方式登录"));
        // Gives the held reply time to come in, so that any late effect on the request count or on
        // the first caller would be seen below.
        testsupport::spin(600);
        EXPECT_EQ(standIn().requestCount(signOn), 1);
        // Replacement answers the first caller once, while cancel leaves it unanswered, hence 1 or
        // 0.
        EXPECT_EQ(first.count, replaced ? 1 : 0);
    }
}

// QQ and Weibo-app hand-backs are heard only with the state of the attempt under way:
// a crafted one opened meanwhile signs nobody on, and the app's own answer still does.
TEST_F(SignOnTest, OutsideAppHandBacksWithoutTheAttemptsStateAreRefused)
{
    const QString qqScheme = QStringLiteral("tencent") + KPConfig::qqAppId();
    const QString weiboScheme = QStringLiteral("wb") + KPConfig::weiboAppKey();
    // Carries the same id as both openid and uid, so one string serves the QQ and the Weibo
    // addresses. Its token-9 differs from the token-1 of the genuine answer, which lets the last
    // check tell whose token was used.
    const QString crafted = QStringLiteral("access_token=token-9&openid=openid-9&uid=openid-9&expires_in=100");
    struct Case {
        OutsideService service;
        quint64 type;
        QString url;
        const char* profilePath;
    };
    // Each service is tried with no state at all and with a wrong one. The wrong state has 16
    // characters, the length the web page test expects of a real state, so it is not its length
    // that gives it away.
    const Case cases[] = {
        {OutsideService::QQ, 1, qqScheme + QStringLiteral("://qzapp/auth?") + crafted, "/user/get_user_info"},
        {OutsideService::QQ, 1, qqScheme + QStringLiteral("://qzapp/auth?state=0000000000000000&") + crafted,
         "/user/get_user_info"},
        {OutsideService::Weibo, 0, weiboScheme + QStringLiteral("://response?kind=auth&statusCode=0&") + crafted,
         "/2/users/show.json"},
        {OutsideService::Weibo, 0,
         weiboScheme + QStringLiteral("://response?kind=auth&statusCode=0&state=0000000000000000&") + crafted,
         "/2/users/show.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        ASSERT_TRUE(standIn().reset());
        KPUser::shareInstance().logout();
        script(c.service, true);
        // Keeps the app's own answer back, so the attempt is still waiting when the crafted
        // address is opened.
        outsideApp().setHoldAnswers(true);
        Answers answers;
        KPSSOManager::instance().loginWithSSOType(c.type, m_root, answers.block());
        // True only means that the scheme was recognised and the address taken. Whether the
        // attempt listened to it shows in the counts below.
        EXPECT_TRUE(platform::social::URLHandBack::open(QUrl(c.url)));
        testsupport::spin(200);
        EXPECT_EQ(answers.count, 0);
        // Asking for the profile would be the first step after accepting a token, so a count of 0
        // shows that the crafted one was dropped at once.
        EXPECT_EQ(standIn().requestCount(QString::fromLatin1(c.profilePath)), 0);
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/login/sso")), 0);

        outsideApp().setHoldAnswers(false);
        // Exactly one answer is held, the app's own. It must still complete the sign-on, so a
        // refused address may not end or reset the attempt.
        EXPECT_EQ(outsideApp().deliverHeld(), 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.count > 0; }));
        EXPECT_TRUE(answers.ok) << answers.message.toStdString();
        EXPECT_EQ(lastSignOn().value(QStringLiteral("token")).toString(), QStringLiteral("token-1"));
    }
}

// The QQ app's share results become tips; responses of other kinds show none.
TEST_F(SignOnTest, QQShareResultsShowTheirTip)
{
    KPShareItem item;
    item.title = QStringLiteral("霸王别姬");
    item.content = QStringLiteral("一起来看");
    item.url = QStringLiteral("https://share.test/a?channeled=1200240001");
    struct Case {
        Outcome outcome;
        const char* tip;
    };
    const Case cases[] = {{Outcome::Grant, "分享成功"}, {Outcome::Cancel, "取消分享"}, {Outcome::Fail, "分享失败"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        script(OutsideService::QQ, true, c.outcome);
        // The number of hand-backs so far is also the index of the one this share will add, so
        // value(before) below looks at this row's entry and not at an earlier one.
        const qsizetype before = outsideApp().handedBack().size();
        KPSSOManager::instance().QQ()->shareItemToQZone(item);
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(QString::fromUtf8(c.tip)); }));
        EXPECT_TRUE(outsideApp().handedBack().value(before).taken);
        // Moves the clock on and settles so that the tip goes away. Otherwise it would still be on
        // screen in the next row, and the closing check wants no overlay text at all.
        platform::Clock::advance(3000);
        platform::TestDriver::settle();
    }
    EXPECT_EQ(outsideApp().requests().last().fields.value(QStringLiteral("title")).toString(), item.title);

    const QString response = QStringLiteral("tencent") + KPConfig::qqAppId() + QStringLiteral("://response_from_qq?type=");
    // A response of type 5 is still claimed, hence true, even though its result of 0 must not be
    // shown as a share that succeeded.
    EXPECT_TRUE(KPSSOManager::handleOpenURL(QUrl(response + QStringLiteral("5&result=0"))));
    platform::TestDriver::settle();
    EXPECT_TRUE(overlayTexts().isEmpty()) << overlayTexts().join(QLatin1Char(' ')).toStdString();
}

TEST_F(SignOnTest, WeiboWithoutTheAppSignsOnThroughTheWebPage)
{
    script(OutsideService::Weibo, false);
    struct Case {
        const char* items;  // what the redirect carries besides the state
        bool rightState;
        bool ok;
        const char* message;
    };
    // A good code with a wrong state fails just like a bad code with the right state, so both have
    // to be right. A denial on the web page is reported as a cancelled login, whereas a denial
    // from the Weibo app has a message of its own.
    const Case cases[] = {
        {"code=code-web", true, true, ""},
        {"code=code-web", false, false, "授权失败"},
        {"error=access_denied", true, false, "取消登录"},
        {"code=bad", true, false, "授权失败"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(standIn().reset());
        KPUser::shareInstance().logout();
        Answers answers;
        KPSSOManager::instance().loginWithSSOType(0, m_root, answers.block());
        // Lets the pushed page come to the top of the stack before it is looked up.
        platform::TestDriver::settle();
        auto* page = qobject_cast<KPSSOViewController*>(m_navigation->topViewController());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->title(), QStringLiteral("新浪微博登录"));
        const QUrl login(page->httpReqeust().url());
        EXPECT_EQ(login.path(), QStringLiteral("/oauth2/authorize"));
        // The state is known only from the address of the login page. The redirect built below has
        // to carry it back unchanged to be accepted, for example code=code-web&state= followed by
        // these 16 characters.
        const QString state = QUrlQuery(login).queryItemValue(QStringLiteral("state"));
        EXPECT_EQ(state.size(), 16);
        // A page that merely mentions the redirect is loaded like any other.
        const QString redirect = standIn().httpsUrl(QStringLiteral("/oauth2/default.html"));
        EXPECT_TRUE(page->KPWebView_shouldStartLoadWithRequest_navigationType(
            nullptr, platform::URLRequest(QUrl(standIn().httpsUrl(QStringLiteral("/x?next=")) + redirect)), {}));
        const QUrl caught(redirect + QStringLiteral("?") + QString::fromUtf8(c.items) + QStringLiteral("&state=")
                          + (c.rightState ? state : QStringLiteral("0000000000000000")));
        // False keeps the redirect from being loaded: the page takes the code or the error from
        // the address itself.
        EXPECT_FALSE(page->KPWebView_shouldStartLoadWithRequest_navigationType(nullptr, platform::URLRequest(caught), {}));
        // A load error reported after the redirect was caught must not decide the result; the
        // first row still ends in success.
        EXPECT_FALSE(page->KPWebView_didFailLoadWithError(nullptr, platform::Error()));
        ASSERT_TRUE(testsupport::waitUntil([&] { return answers.count > 0; })) << c.items;
        EXPECT_EQ(answers.ok, c.ok) << c.items;
        EXPECT_EQ(answers.message, QString::fromUtf8(c.message)) << c.items;
        platform::TestDriver::settle();
        EXPECT_EQ(m_navigation->topViewController(), m_root) << "the sign-on page closes either way";
    }
}

// The address is compared by its parts, not by how its text begins. Scheme, host, port and whole
// path must agree with the configured page, while the query is free. Upper-case scheme and host
// and an explicit 443 are equal to the plain form; http, port 8443, a longer path or a longer host
// name are not.
TEST(SSOViewControllerTest, OnlyTheConfiguredRedirectPageCounts)
{
    qputenv("KP_WEIBO_API_ROOT", "https://api.weibo.test");
    // A home address is configured too, so the home.test rows show that it does not count as a
    // redirect page even when it is set.
    qputenv("KP_HOME_URL", "https://home.test/");
    const struct {
        const char* url;
        bool redirect;
    } cases[] = {
        {"https://api.weibo.test/oauth2/default.html?code=1", true},
        {"HTTPS://API.WEIBO.TEST:443/oauth2/default.html", true},
        {"https://home.test/?code=1", false},
        {"https://home.test", false},
        {"http://api.weibo.test/oauth2/default.html?code=1", false},
        {"https://api.weibo.test/oauth2/default.html.evil/x", false},
        {"https://api.weibo.test.evil.test/oauth2/default.html", false},
        {"https://home.test.evil.test/", false},
        {"https://user@home.test/", false},
        {"https://api.weibo.test:8443/oauth2/default.html", false},
        {"https://api.weibo.test/oauth2/authorize", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KPSSOViewController::isRedirect(QUrl(QString::fromUtf8(c.url))), c.redirect) << c.url;
    qunsetenv("KP_WEIBO_API_ROOT");
    qunsetenv("KP_HOME_URL");
}

TEST_F(SignOnTest, LoggingOutForgetsHeldTokens)
{
    KPWeiXinManager& manager = *KPSSOManager::instance().WeiXin();
    signIn();
    // Token and openId are both filled, the pair checkClientState treats as held, so that isLogin
    // does not turn out false merely because half of the record was empty.
    manager.oauth().token = QStringLiteral("token-9");
    manager.oauth().openId = QStringLiteral("openid-9");
    KPUser::shareInstance().logout();
    EXPECT_FALSE(manager.isLogin());
}

}  // namespace
