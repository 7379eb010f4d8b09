// The log-in and registration screens with their control: the forms' fields and
// buttons, the SMS countdown, registration and password log-in against the
// stand-in, and the follow-ups of every log-in type, the review stage's included.

#include "account/KPAuthControl.h"
#include "account/KPAuthView.h"
#include "account/KPLoginViewController.h"
#include "account/KPRegistViewController.h"
#include "account/KPSSOLoginView.h"
#include "purchase/KPRights.h"
#include "tests/account/AccountFixture.h"

#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPPrivileges.h"
#include "ui/KPUnderlinedButton.h"
#include "ui/KPWebViewController.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QJsonArray>

namespace {

// Stands for the profile page: follow-ups return to it by its class name.
class KPProfileViewController final : public KPViewController {
    Q_OBJECT
};

class AuthTest : public accounttest::AccountTest {
protected:
    // Pushes without animation, then settles and lays out, so that the caller can read frames and
    // tap buttons at once.
    template <class Screen>
    Screen* open(Screen* screen)
    {
        m_navigation->pushViewController(screen, false);
        platform::TestDriver::settle();
        platform::TestDriver::layoutAll();
        return screen;
    }
    // The types used below are 0 for a plain log-in, 1 for a scanned big-screen log-in, 4 for a
    // scanned payment and 5 for a scanned card; url is the scanned text.
    KPLoginViewController* openLogin(int type = 0, const QString& url = {})
    {
        return open(new KPLoginViewController(type, url));
    }
    static KPLoginAuthView* form(KPLoginViewController* screen)
    {
        // Null for a screen with another kind of form; logIn uses the result unchecked, so it is
        // meant for the log-in screen alone.
        return dynamic_cast<KPLoginAuthView*>(screen->authView());
    }
    // Types through the driver rather than setting the texts, as typing is what enables the
    // button. It returns right after the tap, and the caller waits for the outcome.
    void logIn(KPLoginViewController* screen, const QString& passport, const QString& password)
    {
        platform::TestDriver::typeText(form(screen)->oneTextField(), passport);
        platform::TestDriver::typeText(form(screen)->twoTextField(), password);
        platform::TestDriver::tap(form(screen)->returnBtn());
    }
    void createAccount(const QString& passport, const QJsonArray& privileges = {})
    {
        control(QStringLiteral("/_control/account/accounts"),
                QJsonObject{{QStringLiteral("passport"), passport},
                            {QStringLiteral("pwd"), QStringLiteral("secret1")},
                            {QStringLiteral("privileges"), privileges}});
    }
    bool waitForTop(platform::ViewController* screen)
    {
        // Settles inside the condition, because a screen that is being popped may leave the stack
        // only when pending work has run. A timeout gives false.
        return testsupport::waitUntil([&] {
            platform::TestDriver::settle();
            return m_navigation->topViewController() == screen;
        });
    }
};

TEST_F(AuthTest, LogInFormEnablesItsButtonOnlyWithBothFields)
{
    KPLoginViewController* screen = openLogin();
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QStringLiteral("LoginView")));
    KPLoginAuthView* login = form(screen);
    EXPECT_FALSE(login->returnBtn()->isEnabled());
    EXPECT_FALSE(login->forgetPwdBtn()->isHidden());
    // The form starts at 178; 149 is also the height the next test gives the sign-on row.
    EXPECT_EQ(login->frame().top(), 149 + 29);
    EXPECT_EQ(login->returnBtn()->frame(), QRectF(10, 12 + 10 + 88 + 28, 230, 43));

    platform::TestDriver::typeText(login->oneTextField(), QStringLiteral("1"));
    EXPECT_FALSE(login->returnBtn()->isEnabled());
    // A single character in each field is enough, so the button's state says nothing about whether
    // the entries are valid.
    platform::TestDriver::typeText(login->twoTextField(), QStringLiteral("p"));
    EXPECT_TRUE(login->returnBtn()->isEnabled());
    EXPECT_TRUE(login->forgetPwdBtn()->isHidden());
    // Emptying one field takes back both effects: the button is disabled and the
    // forgotten-password link shows again.
    platform::TestDriver::pressBackspace(login->twoTextField());
    EXPECT_FALSE(login->returnBtn()->isEnabled());
    EXPECT_FALSE(login->forgetPwdBtn()->isHidden());

    // A hidden screen's control hears nothing of another screen's fields.
    auto* other = open(new KPRegistAuthViewController());
    // The covered log-in form still has an empty second field. Its button would change only if its
    // control took the other form's typing for its own.
    platform::TestDriver::typeText(login->oneTextField(), QStringLiteral("2"));
    platform::TestDriver::typeText(other->authView()->oneTextField(), QStringLiteral("1"));
    EXPECT_TRUE(other->authView()->returnBtn()->isEnabled()) << "one field is enough to send a code";
    EXPECT_FALSE(login->returnBtn()->isEnabled());
}

TEST_F(AuthTest, SignOnRowReportsTagsAndHidesWeChatInTheReviewStage)
{
    struct Listener : KPSSOLoginViewDelegate {
        QList<quint64> types;
        void didLoginWithType(quint64 type) override { types << type; }
    } listener;
    KPSSOLoginView row(QRectF(0, 0, 320, 149));
    row.setDelegate(&listener);
    // The row is in no window, so nothing else would lay it out before its sizes are read.
    row.layoutIfNeeded();
    ASSERT_EQ(row.buttons().size(), 3);
    // Three buttons share 320 points: 106.67 each, which the row gives as 107. With two buttons,
    // below, the share is exactly 160.
    EXPECT_EQ(row.SSOView()->itemWidth(), 107.0f);
    // Calls the action with the second button directly; the listener must receive that button's
    // tag, 1.
    row.actionLoginSSO(row.buttons()[1]);
    EXPECT_EQ(listener.types, QList<quint64>{1});

    // Set before the next row is constructed, since the number of buttons is already fixed when
    // the constructor returns.
    KPUser::shareInstance().setIsReviewStage(true);
    KPSSOLoginView review(QRectF(0, 0, 320, 149));
    ASSERT_EQ(review.buttons().size(), 2);
    // The first button left carries tag 1, so tags name the service and do not shift with the
    // position. Code that took the index for the type would log in to the wrong one.
    EXPECT_EQ(review.buttons()[0]->tag(), 1);
    EXPECT_EQ(review.SSOView()->itemWidth(), 160.0f);
    KPSSOLoginView silent(QRectF(0, 0, 320, 149));
    silent.actionLoginSSO(silent.buttons()[0]);  // no delegate: nothing happens
}

TEST_F(AuthTest, CountdownShowsAtOnceStepsEachSecondAndStopsWithTheScreen)
{
    auto* screen = open(new KPRegistViewController(QStringLiteral("13900000001")));
    auto* form = dynamic_cast<KPRegisterAuthView*>(screen->authView());
    ASSERT_NE(form, nullptr);
    // The clock has not moved yet, so the first second is already counted off on opening: 59, not
    // 60.
    EXPECT_EQ(form->secondsLabel()->text(), KPRegisterAuthView::secondsText(59));
    EXPECT_FALSE(form->resendBtn()->isEnabled());
    platform::Clock::advance(1000);
    EXPECT_EQ(form->secondsLabel()->text(), KPRegisterAuthView::secondsText(58));
    // With the earlier second this makes 59 in all, which takes the count from 59 to 0. At that
    // point the label is emptied, the button comes back and the number returns to 60.
    platform::Clock::advance(58000);
    EXPECT_TRUE(form->resendBtn()->isEnabled());
    EXPECT_EQ(form->secondsLabel()->text(), QString());
    EXPECT_EQ(form->reSendNumber(), 60);
    // Five more seconds would show 55 if the ticks went on.
    platform::Clock::advance(5000);
    EXPECT_EQ(form->reSendNumber(), 60) << "parked between countdowns";

    // Resending restarts at once; leaving the screen stops the ticks.
    platform::TestDriver::tap(form->resendBtn());
    // The restart is waited for, as the tap does not have to disable the button before it returns.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !form->resendBtn()->isEnabled(); }));
    EXPECT_EQ(form->reSendNumber(), 59);
    // Popping may destroy the form, so it is watched through a QPointer. Either outcome is
    // accepted; a form still alive must keep 59, where running ticks would have brought it to 56.
    QPointer<KPRegisterAuthView> alive(form);
    m_navigation->popViewController(false);
    platform::TestDriver::settle();
    platform::Clock::advance(3000);
    if (alive) {
        EXPECT_EQ(alive->reSendNumber(), 59);
    }
}

TEST_F(AuthTest, RegistersWithAnSmsCodeAndIsSignedIn)
{
    KPLoginViewController* login = openLogin();
    platform::TestDriver::tap(form(login)->registerBtn());
    platform::TestDriver::settle();
    auto* first = qobject_cast<KPRegistAuthViewController*>(m_navigation->topViewController());
    ASSERT_NE(first, nullptr);

    // Every rule of the forms shows its text and sends nothing.
    platform::TestDriver::typeText(first->authView()->oneTextField(), QStringLiteral("12345"));
    // Typing has enabled the button, so the tap goes through and the number itself is refused. The
    // count of 0 shows that the check happens before a request is made.
    platform::TestDriver::tap(first->authView()->returnBtn());
    EXPECT_TRUE(overlayTexts().contains(QStringLiteral("手机号码输入有误")));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/authcode/phone")), 0);

    // setText replaces the short number, and the button is still enabled from the typing.
    first->authView()->oneTextField()->setText(QStringLiteral("13912345678"));
    platform::TestDriver::tap(first->authView()->returnBtn());
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<KPRegistViewController*>(m_navigation->topViewController()); }));
    auto* second = qobject_cast<KPRegistViewController*>(m_navigation->topViewController());
    platform::TestDriver::settle();
    auto* form = dynamic_cast<KPRegisterAuthView*>(second->authView());
    EXPECT_EQ(form->phoneNumber(), QStringLiteral("13912345678"));
    EXPECT_EQ(form->sectionLabel()->text(), QStringLiteral("已发送验证码到手机号13912345678"));

    // Each row breaks one rule and keeps the other field filled: no code, no password, and a
    // password of three characters where six is the least.
    const struct {
        const char* code;
        const char* password;
        const char* message;
    } rules[] = {{"", "secret12", "验证码不能为空"}, {"123456", "", "密码不能为空"}, {"123456", "abc", "请输入6-20位字母、数字或符号"}};
    for (const auto& rule : rules) {
        form->oneTextField()->setText(QString::fromUtf8(rule.code));
        form->twoTextField()->setText(QString::fromUtf8(rule.password));
        // Calls the control directly, because with an empty field the button need not be enabled
        // and a tap might never reach the rules.
        second->control()->didTapForNextAction(form);
        EXPECT_TRUE(overlayTexts().contains(QString::fromUtf8(rule.message))) << rule.message;
    }
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/reg/phone")), 0);

    // Both fields are emptied first, so that the button's state checked below comes from the
    // typing that follows and not from the texts of the last rule.
    form->oneTextField()->setText(QString());
    form->twoTextField()->setText(QString());
    platform::TestDriver::typeText(form->oneTextField(), smsCode(QStringLiteral("13912345678")));
    platform::TestDriver::typeText(form->twoTextField(), QStringLiteral("secret12"));
    ASSERT_TRUE(form->returnBtn()->isEnabled());
    platform::TestDriver::tap(form->returnBtn());
    // The root on top means that the log-in screen and both registration screens have gone in one
    // step.
    ASSERT_TRUE(waitForTop(m_root));
    EXPECT_TRUE(KPUser::shareInstance().isLogin());
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport, QStringLiteral("13912345678"));
}

TEST_F(AuthTest, PasswordLogInReturnsOrShowsTheServicesWord)
{
    createAccount(QStringLiteral("13800000008"));
    KPLoginViewController* screen = openLogin();
    logIn(screen, QStringLiteral("13800000008"), QStringLiteral("wrong"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(QStringLiteral("账号或密码错误")); }));
    // A refusal leaves the user on the form to try again.
    EXPECT_EQ(m_navigation->topViewController(), screen);

    // Only the password is replaced; the passport typed for the first attempt is still in its
    // field.
    form(screen)->twoTextField()->setText(QStringLiteral("secret1"));
    platform::TestDriver::tap(form(screen)->returnBtn());
    ASSERT_TRUE(waitForTop(m_root));
    EXPECT_TRUE(KPUser::shareInstance().isLogin());
}

TEST_F(AuthTest, LinksOpenTheServicesPagesOverHttps)
{
    KPLoginViewController* screen = openLogin();
    // Works on the fresh form, as the link is hidden once both fields are filled.
    platform::TestDriver::tap(form(screen)->forgetPwdBtn());
    platform::TestDriver::settle();
    auto* page = qobject_cast<KPWebViewController*>(m_navigation->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("忘记密码"));
    EXPECT_EQ(page->httpReqeust().url().scheme(), QStringLiteral("https"));
    EXPECT_EQ(page->httpReqeust().url().path(), QStringLiteral("/f"));
    // Only the two ends of the address are checked, which leaves the host between them open.
    EXPECT_TRUE(KPAuthControl::agreementUrl().startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(KPAuthControl::agreementUrl().endsWith(QStringLiteral("/upload/clientapp/agreement.htm?qq-pf-to=pcqq.c2c")));
}

TEST_F(AuthTest, BigScreenLogInIsConfirmedOnceAfterTheLogInThenReturnsToTheRoot)
{
    createAccount(QStringLiteral("13800000002"));
    const QString scanned = standIn().storeRoot() + QStringLiteral("qrcode/login?code=big1&type=1");
    // An extra screen between the root and the log-in tells a return to the root from a pop of one
    // screen.
    open(new KPViewController());
    KPLoginViewController* screen = openLogin(1, scanned);
    logIn(screen, QStringLiteral("13800000002"), QStringLiteral("secret1"));
    // The log-in leads on by itself: the scanned address is requested first, then the
    // confirmation, with no further tap.
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn().requestCount(QStringLiteral("/api/qrcode/confirm")) == 1; }));
    const QJsonObject first = standIn().lastRequest(QStringLiteral("/api/qrcode/login"));
    // The query is built from an address that already has parameters; a count of 1 shows that the
    // passport was added and not added twice.
    EXPECT_EQ(first.value(QStringLiteral("query")).toString().count(QStringLiteral("passport=")), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(QStringLiteral("大屏登录成功")); }));
    // The screen stays while the success text can be read and leaves only after the delay, which
    // the test's clock skips.
    EXPECT_EQ(m_navigation->topViewController(), screen);
    platform::Clock::advance(2200);
    ASSERT_TRUE(waitForTop(m_root));
}

TEST_F(AuthTest, ScannedPaymentIsSentWithTheCredentialsOnceAndItsPageOpens)
{
    createAccount(QStringLiteral("13800000005"));
    // Scripts the answer to this code: status 2 is the one that opens the payment page without a
    // confirmation screen, as in the QR tests.
    control(QStringLiteral("/_control/account/qr"),
            QJsonObject{{QStringLiteral("code"), QStringLiteral("pay7")},
                        {QStringLiteral("first"), QJsonObject{{QStringLiteral("status"), 2},
                                                              {QStringLiteral("message"), QStringLiteral("ok")}}}});
    KPLoginViewController* screen = openLogin(4, standIn().storeRoot() + QStringLiteral("qrcode/pay?code=pay7&type=2"));
    logIn(screen, QStringLiteral("13800000005"), QStringLiteral("secret1"));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        platform::TestDriver::settle();
        return qobject_cast<KPWebViewController*>(m_navigation->topViewController()) != nullptr;
    }));
    const QString query = standIn().lastRequest(QStringLiteral("/api/qrcode/pay")).value(QStringLiteral("query")).toString();
    // Both credentials must be there, and each just once, although the scanned address came with
    // parameters of its own.
    EXPECT_EQ(query.count(QStringLiteral("passport=")), 1);
    EXPECT_EQ(query.count(QStringLiteral("auth_token=")), 1);
    auto* page = qobject_cast<KPWebViewController*>(m_navigation->topViewController());
    // The page must lie under the service's own root, since its address is taken from a scanned
    // code.
    EXPECT_TRUE(page->httpReqeust().url().toString().startsWith(standIn().storeRoot()));
}

TEST_F(AuthTest, ScannedAddressesOffTheServiceGetNoCredentials)
{
    createAccount(QStringLiteral("13800000003"));
    KPLoginViewController* screen =
        openLogin(1, QStringLiteral("http://127.0.0.1:%1/api/qrcode/login?code=x&type=1").arg(standIn().httpPort()));
    logIn(screen, QStringLiteral("13800000003"), QStringLiteral("secret1"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return KPUser::shareInstance().isLogin(); }));
    // Gives a wrongly sent request time to arrive; without the pause the count of 0 would prove
    // little.
    testsupport::spin(200);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/login")), 0);
}

TEST_F(AuthTest, ScannedCardIsRedeemedThroughTheStoreAfterTheLogIn)
{
    createAccount(QStringLiteral("13800000004"));
    // Privilege 3 with amount 30 is what the alert later words as 30 days of membership.
    control(QStringLiteral("/_control/store/card"),
            QJsonObject{{QStringLiteral("card_no"), QStringLiteral("C-77")},
                        {QStringLiteral("privilege_id"), 3},
                        {QStringLiteral("amount"), 30}});
    // Opened below the log-in so that the follow-up has a profile page to go back to.
    auto* profile = open(new KPProfileViewController());
    KPLoginViewController* screen =
        openLogin(5, standIn().storeRoot() + QStringLiteral("qrcode/card?card_no=C-77&type=4"));
    logIn(screen, QStringLiteral("13800000004"), QStringLiteral("secret1"));
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }));
    platform::AlertView* alert = platform::AlertView::topAlert();
    EXPECT_EQ(alert->title(), QStringLiteral("兑换成功"));
    EXPECT_EQ(alert->message(), QStringLiteral("您已获得以下特权:\nVIP会员30天\r\n\n您可以在个人中心查看相应特权"));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/card")), 0) << "the code's own address is not fetched";
    // The number is cut out of the scanned text and sent as a parameter of the store's own redeem
    // request.
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/card/active")).value(QStringLiteral("params")).toObject().value(
                  QStringLiteral("card_no")),
              QStringLiteral("C-77"));
    EXPECT_TRUE(KPRights::isVIP());
    alert->tapButtonAtIndex(0);
    ASSERT_TRUE(waitForTop(profile));

    // The same card again: refused, the tip shows and the screen goes.
    KPLoginViewController* again = openLogin(5, standIn().storeRoot() + QStringLiteral("qrcode/card?card_no=C-77&type=4"));
    // The user is signed in by now, so the follow-up is started directly instead of through
    // another log-in.
    again->control()->activateCard();
    ASSERT_TRUE(waitForTop(profile));
    EXPECT_TRUE(overlayTexts().contains(QStringLiteral("该兑换码已使用")));
}

TEST_F(AuthTest, ReviewStageLogInRestoresOrBindsTheStorePassport)
{
    KPUser::shareInstance().setIsReviewStage(true);
    // The same right serves as the account's or as the device's, so the cases differ only in who
    // holds it.
    const QJsonArray vip{QJsonObject{{QStringLiteral("id"), QStringLiteral("3")}, {QStringLiteral("name"), QStringLiteral("会员")}}};
    // The first two members say who holds the right before the log-in; the last two are the
    // expected number of binding requests and of rights on the device afterwards.
    struct Case {
        bool accountVip;
        bool deviceVip;
        int bindings;
        int sandboxRights;
    };
    // Rights on the account are brought to the device and nothing is bound (0, 1). Rights on the
    // device alone are bound to the account once and kept (1, 1). With no rights on either side
    // nothing is sent (0, 0).
    const Case cases[] = {{true, false, 0, 1}, {false, true, 1, 1}, {false, false, 0, 0}};
    int serial = 0;
    for (const Case& c : cases) {
        // Sets the request counts back; otherwise the third case would still see the binding sent
        // by the second.
        ASSERT_TRUE(standIn().reset());
        // Gives each case an account of its own, with passports ending in 100, 101 and 102.
        const QString passport = QStringLiteral("1380000010%1").arg(serial++);
        createAccount(passport);
        control(QStringLiteral("/_control/account/sandbox"),
                QJsonObject{{QStringLiteral("passport"), passport}, {QStringLiteral("privileges"), c.accountVip ? vip : QJsonArray()}});
        QList<KPPrivileges> device;
        if (c.deviceVip)
            device << KPPrivileges(vip.first().toObject());
        // Set in every round, also with an empty list, so that rights left by the case before do
        // not count for this one.
        KPPurchaseManager_SandBox::shareInstance().setPrivileges_sandbox(device);
        // Only the store passport is filled in: the user has bought on this device but has not
        // logged in with an account.
        auto info = std::make_shared<KPUserInfo>();
        info->passport_sandbox = QStringLiteral("device-1");
        KPUser::shareInstance().setUserInfo(info);
        KPLoginViewController* screen = openLogin();
        logIn(screen, passport, QStringLiteral("secret1"));
        ASSERT_TRUE(waitForTop(m_root)) << c.accountVip << c.deviceVip;
        EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/sandbox/user/binding")), c.bindings);
        EXPECT_EQ(KPPurchaseManager_SandBox::shareInstance().privileges_sandbox().size(), c.sandboxRights);
    }
}

}  // namespace

#include "AuthTest.moc"
