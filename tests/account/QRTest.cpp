// The QR scanners and what a code leads to: QR pictures fed to the camera, decoded
// with zbar and dispatched to the big-screen log-in confirmation, the QR payment and
// the prepaid card; signed-out users log in first; unusable codes get one tip and
// send nothing. The confirmation screen, the scan box and the camera's life cycle;
// the desktop's camera, and the alert where there is none or it cannot be opened.

#include "account/KPAuthControl.h"
#include "account/KPLoginViewController.h"
#include "account/qr/KPQRCodeKind.h"
#include "account/qr/KPQRCodeReaderViewController.h"
#include "account/qr/KPQRConfirmViewController.h"
#include "account/qr/KPSystemQRCodeReaderVC.h"
#include "purchase/KPAccountStore.h"
#include "purchase/KPPurchaseManager.h"
#include "purchase/KPRights.h"
#include "tests/account/AccountFixture.h"
#include "tests/support/FakeCamera.h"

#include "ui/KPWebViewController.h"

#include "platform/camera/CameraAuthorization.h"
#include "platform/camera/Capture.h"
#include "platform/camera/QRDecoder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "tools/qr-pictures/QRCodeImage.h"

#include <QJsonArray>
#include <QPainter>

namespace {

using platform::camera::FrameSource;

// The big-screen test places it under the confirmation and expects to come back to it. The unnamed
// namespace lets other test files define a class of the same name.
class KPProfileViewController final : public KPViewController {
    Q_OBJECT
};

// Two codes side by side in one picture.
QImage twoCodes(const QString& left, const QString& right)
{
    const QImage a = platform::camera::makeQRCodeImage(left, 4);
    const QImage b = platform::camera::makeQRCodeImage(right, 4);
    // The pictures keep 40 white pixels between them, so that each code has a clear edge. Two
    // pictures 100 wide give a sheet of 240, with the second one starting at 140.
    QImage both(a.width() + b.width() + 40, std::max(a.height(), b.height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, a);
    painter.drawImage(a.width() + 40, 0, b);
    return both;
}

TEST(QRCodeTest, PicturesDecodeAndKindsFollowTheExactEnding)
{
    const QString text = QStringLiteral("https://store.test/qr?code=ab&type=1");
    const QList<platform::camera::Symbol> symbols =
        platform::camera::QRDecoder::decode(platform::camera::makeQRCodeImage(text), platform::camera::Symbologies::QROnly);
    // Stops here when nothing was decoded, as first() must not be called on an empty list.
    ASSERT_EQ(symbols.size(), 1);
    EXPECT_EQ(symbols.first().data, text);
    // A width that is not a multiple of four leaves padding at each row's end.
    const QImage code = platform::camera::makeQRCodeImage(text, 3);
    // Removes the remainder and adds 5, so the new width always leaves 1 when divided by 4: a
    // width of 130 becomes 133.
    QImage odd(code.width() + 4 - code.width() % 4 + 1, code.height(), QImage::Format_RGB32);
    odd.fill(Qt::white);
    // The painter is a temporary and ends with the statement, so the drawing is finished before
    // the picture is decoded.
    QPainter(&odd).drawImage(0, 0, code);
    ASSERT_NE(odd.width() % 4, 0);
    // value(0) gives an empty symbol when nothing was found, which fails the comparison instead of
    // breaking off the test.
    EXPECT_EQ(platform::camera::QRDecoder::decode(odd, platform::camera::Symbologies::QROnly).value(0).data, text);
    EXPECT_TRUE(platform::camera::QRDecoder::decode(QImage(200, 200, QImage::Format_RGB32), platform::camera::Symbologies::QROnly).isEmpty());
    EXPECT_TRUE(platform::camera::QRDecoder::decode(QImage(), platform::camera::Symbologies::AllButUPCA).isEmpty());
    // Both codes of one frame are reported, which is why the scanners have to choose one
    // themselves.
    EXPECT_EQ(platform::camera::QRDecoder::decode(twoCodes(QStringLiteral("a"), QStringLiteral("b")),
                                                  platform::camera::Symbologies::AllButUPCA)
                  .size(),
              2);

    // The ending has to match with its "type=": "type=12" ends in 2 but is no payment, "type=3" is
    // no known kind, and "type=1" followed by more text no longer stands at the end.
    const struct {
        const char* text;
        KPQRCodeKind kind;
    } cases[] = {{"x?type=1", KPQRCodeKind::Login},   {"x?type=2", KPQRCodeKind::Payment}, {"x?type=4", KPQRCodeKind::Card},
                 {"x?type=12", KPQRCodeKind::None},   {"x?type=3", KPQRCodeKind::None},    {"", KPQRCodeKind::None},
                 {"type=1&more", KPQRCodeKind::None}};
    for (const auto& c : cases)
        EXPECT_EQ(KPQRCodeKindOf::kind(QString::fromUtf8(c.text)), c.kind) << c.text;
    // The card number is percent-decoded: %2B becomes a plus sign, which must not turn into a
    // space.
    EXPECT_EQ(KPQRCodeKindOf::cardNumber(QStringLiteral("https://s.test/c?card_no=A%2B1&type=4")), QStringLiteral("A+1"));
}

class QRTest : public accounttest::AccountTest {
protected:
    // Leaves the user's state alone, so a test calls signIn first unless it wants the signed-out
    // path.
    KPSystemQRCodeReaderVC* openScanner()
    {
        auto* scanner = new KPSystemQRCodeReaderVC();
        m_navigation->pushViewController(scanner, false);
        platform::TestDriver::settle();
        return scanner;
    }
    // Goes the whole way through camera frames and decoding. Tests that call the dispatcher
    // directly skip that part and need no running camera.
    static void show(const QString& text) { FrameSource::shared().feed(platform::camera::makeQRCodeImage(text)); }
    platform::ViewController* top() const { return m_navigation->topViewController(); }
    // Waits until the top screen is of the wanted class and returns it, or null after the timeout;
    // callers assert on the result before they use it.
    template <class Screen>
    Screen* waitForScreen()
    {
        Screen* found = nullptr;
        testsupport::waitUntil([&] {
            platform::TestDriver::settle();
            found = qobject_cast<Screen*>(m_navigation->topViewController());
            return found != nullptr;
        });
        return found;
    }
    // Makes an address under the service's root, the kind of address the scanners accept.
    QString storeCode(const QString& path) const { return standIn().storeRoot() + path; }
    void back()
    {
        m_navigation->popViewController(false);
        platform::TestDriver::settle();
    }
};

TEST_F(QRTest, LogInCodeOpensTheConfirmationOrTheLogInScreenWithTheBareText)
{
    // No one is signed in yet, so the first code has to lead to the log-in screen.
    KPSystemQRCodeReaderVC* scanner = openScanner();
    EXPECT_TRUE(scanner->session()->isRunning());
    EXPECT_TRUE(scanner->isAnimatingLine());
    const QString code = storeCode(QStringLiteral("qrcode/login?code=tv1&type=1"));
    show(code);
    auto* login = waitForScreen<KPLoginViewController>();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->type(), 1);
    // The log-in screen receives the scanned text unchanged; the credentials do not exist yet and
    // are added by its follow-up.
    EXPECT_EQ(login->qRCodeLoginURL(), code);
    EXPECT_FALSE(scanner->session()->isRunning()) << "the camera stops while the scanner is covered";

    back();
    // Signs in behind the screens' back, so that the log-in's own follow-up does not use up the
    // code.
    signIn();
    // Back on the scanner the same code in front of the camera is read again.
    show(code);
    auto* confirm = waitForScreen<KPQRConfirmViewController>();
    ASSERT_NE(confirm, nullptr);
    // Type 0 is the big-screen confirmation; the payment test expects 1 for the same screen.
    EXPECT_EQ(confirm->type(), 0);
    EXPECT_EQ(confirm->confirmController()->longinURL(), code);
    // While the step runs a second code is ignored.
    scanner->dispatcher()->captureOutput_didOutputMetadataObjects({{QStringLiteral("QR-Code"), code}});
    platform::TestDriver::settle();
    EXPECT_EQ(top(), confirm);
}

TEST_F(QRTest, UnusableCodesGetOneTipAndSendNothing)
{
    signIn();
    KPSystemQRCodeReaderVC* scanner = openScanner();
    // Each text fails in its own way: plain HTTP, a port other than the service's, no address at
    // all, and a good address with an unknown type.
    const QString codes[] = {
        QStringLiteral("http://127.0.0.1:%1/api/qrcode/login?code=1&type=1").arg(standIn().httpPort()),
        QStringLiteral("https://127.0.0.1:%1/api/qrcode/login?code=1&type=1").arg(standIn().selfSignedPort()),
        QStringLiteral("just words"),
        storeCode(QStringLiteral("qrcode/login?code=1&type=9")),
    };
    // Passes the text on as the capture output would, so the handling of repeated codes takes part
    // too.
    auto read = [scanner](const QString& code) {
        scanner->dispatcher()->captureOutput_didOutputMetadataObjects({{QStringLiteral("QR-Code"), code}});
    };
    for (const QString& code : codes) {
        platform::Clock::advance(3000);  // the previous tip has gone
        read(code);
        EXPECT_TRUE(overlayTexts().contains(QStringLiteral("无效的登录二维码"))) << code.toStdString();
        EXPECT_EQ(top(), scanner);
        // The dispatcher is free again after each refusal; if it stayed busy, the next code would
        // be ignored.
        EXPECT_FALSE(scanner->dispatcher()->isReading());
    }
    // The same code seen frame after frame: one tip.
    platform::Clock::advance(3000);
    // This is the last code of the loop once more. The earlier tip has run out with the clock, so
    // a tip found now could only be a new one.
    read(codes[3]);
    EXPECT_FALSE(overlayTexts().contains(QStringLiteral("无效的登录二维码")));
    // Leaves time for a request that should not have been sent before the count is taken.
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/login")), 0);
}

TEST_F(QRTest, PaymentCodeFollowsTheServicesAnswer)
{
    signIn();
    struct Case {
        const char* code;
        QJsonObject first;
        const char* expect;  // "confirm", "page" or a tip text
    };
    // Without a scripted answer the code leads to the confirmation. Status 2 opens the page at
    // once, status 4 shows the service's message, and status 0 without a message falls back to the
    // client's own text.
    const Case cases[] = {
        {"p1", {}, "confirm"},
        {"p2", QJsonObject{{QStringLiteral("status"), 2}, {QStringLiteral("message"), QStringLiteral("ok")}}, "page"},
        {"p4", QJsonObject{{QStringLiteral("status"), 4}, {QStringLiteral("message"), QStringLiteral("订单已过期")}}, "订单已过期"},
        {"p0", QJsonObject{{QStringLiteral("status"), 0}}, "支付失败，请稍后重试"},
    };
    // One scanner serves all the cases, so each outcome must leave it ready to take the next code.
    KPSystemQRCodeReaderVC* scanner = openScanner();
    for (const Case& c : cases) {
        if (!c.first.isEmpty())
            control(QStringLiteral("/_control/account/qr"),
                    QJsonObject{{QStringLiteral("code"), QString::fromUtf8(c.code)}, {QStringLiteral("first"), c.first}});
        const QString code = storeCode(QStringLiteral("qrcode/pay?code=%1&type=2").arg(QString::fromUtf8(c.code)));
        scanner->dispatcher()->handleText(code);
        const QString expect = QString::fromUtf8(c.expect);
        if (expect == QLatin1String("confirm")) {
            auto* confirm = waitForScreen<KPQRConfirmViewController>();
            ASSERT_NE(confirm, nullptr);
            EXPECT_EQ(confirm->type(), 1);
            // The confirmation's address is not the scanned one: it names the payment confirmation
            // and carries the passport after the code.
            EXPECT_TRUE(confirm->confirmController()->longinURL().contains(QStringLiteral("/api/qrcode/payconfirm?code=p1&passport=")));
            EXPECT_EQ(confirm->confirmController()->purchaseURL().count(QStringLiteral("auth_token=")), 1);
            // Confirming: the service accepts and the payment page opens over it.
            platform::TestDriver::tap(confirm->loginBtn());
            auto* page = waitForScreen<KPWebViewController>();
            ASSERT_NE(page, nullptr);
            // Two steps back: from the payment page to the confirmation, and from there to the
            // scanner.
            back();
            back();
        } else if (expect == QLatin1String("page")) {
            auto* page = waitForScreen<KPWebViewController>();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->title(), QStringLiteral("支付"));
            // One step is enough here, as the page was opened straight from the scanner.
            back();
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(expect); })) << c.code;
            EXPECT_EQ(top(), scanner);
            EXPECT_FALSE(scanner->dispatcher()->isReading()) << "a refusal lets the scanner read again";
        }
    }
}

TEST_F(QRTest, CardCodeIsRedeemedAndTheAlertLeavesTheScanner)
{
    signIn();
    control(QStringLiteral("/_control/store/card"),
            QJsonObject{{QStringLiteral("card_no"), QStringLiteral("K1")},
                        {QStringLiteral("privilege_id"), 3},
                        {QStringLiteral("amount"), 7}});
    KPSystemQRCodeReaderVC* scanner = openScanner();
    show(storeCode(QStringLiteral("qrcode/card?card_no=K2&type=4")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(QStringLiteral("兑换码无效")); }));
    // An invalid card keeps the scanner open and ready, so the next picture is read without
    // reopening the screen.
    EXPECT_FALSE(scanner->dispatcher()->isReading());

    show(storeCode(QStringLiteral("qrcode/card?card_no=K1&type=4")));
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }));
    EXPECT_EQ(platform::AlertView::topAlert()->message(),
              QStringLiteral("您已获得以下特权:\nVIP会员7天\r\n\n您可以在个人中心查看相应特权"));
    // Closing the alert also closes the scanner, which leaves the root on top.
    platform::AlertView::topAlert()->tapButtonAtIndex(0);
    platform::TestDriver::settle();
    EXPECT_EQ(top(), m_root);
}

// A card redeemed whose rights then fail to load: the alert says the rights show once
// they are reloaded, and they are reloaded later, whichever step redeemed the card.
TEST_F(QRTest, ARedeemedCardWhoseRightsWaitSaysSoAndLoadsThemLater)
{
    // Counted twice in each round: once for the load that fails and once for the repeat.
    const QString rights = QStringLiteral("/api/user/privileges");
    // Runs the same story for both ways to redeem a card, since the alert and the later reload
    // must not depend on which screen asked.
    for (const bool afterLogIn : {false, true}) {
        SCOPED_TRACE(afterLogIn ? "log-in follow-up" : "scanner");
        // Starts the round with fresh counts and lets K7 be redeemed again; a card that has been
        // used would be refused.
        ASSERT_TRUE(standIn().reset());
        signIn();
        control(QStringLiteral("/_control/store/card"),
                QJsonObject{{QStringLiteral("card_no"), QStringLiteral("K7")},
                            {QStringLiteral("privilege_id"), 3},
                            {QStringLiteral("amount"), 7}});
        // The fault hits the loading of the rights, not the redemption, so the card is used up
        // although the client cannot show its rights yet.
        control(QStringLiteral("/_control/account/fault"),
                QJsonObject{{QStringLiteral("path"), QStringLiteral("user/privileges")},
                            {QStringLiteral("status"), 500},
                            {QStringLiteral("statusText"), QStringLiteral("服务繁忙")}});
        const QString code = storeCode(QStringLiteral("qrcode/card?card_no=K7&type=4"));
        if (afterLogIn) {
            auto* login = new KPLoginViewController(5, code);
            m_navigation->pushViewController(login, false);
            platform::TestDriver::settle();
            // signIn has already set the user, so the step that would follow a log-in is called by
            // itself.
            login->control()->activateCard();
        } else {
            openScanner()->dispatcher()->handleText(code);
        }
        ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }));
        EXPECT_EQ(platform::AlertView::topAlert()->title(), QStringLiteral("兑换成功"));
        EXPECT_EQ(platform::AlertView::topAlert()->message(),
                  QStringLiteral("您已获得以下特权:\nVIP会员7天\r\n\n"
                                 "特权信息暂未更新，稍后会自动刷新，刷新后可在个人中心查看相应特权"));
        // The second round begins after the first has made the user a member, so here it also
        // shows that those rights are gone.
        EXPECT_FALSE(KPRights::isVIP());
        platform::AlertView::topAlert()->tapButtonAtIndex(0);
        platform::TestDriver::settle();
        m_navigation->popToRootViewController(false);
        platform::TestDriver::settle();
        // Leaving the screens must not start a new load; so far only the failed one has been made.
        EXPECT_EQ(standIn().requestCount(rights), 1);

        // Later, with no screen of the redemption left, the rights are asked for again.
        platform::Clock::advance(qint64(KPPurchaseManager::kRefreshRetryDelays[0] * 1000) + 100);
        ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::isVIP(); }));
        EXPECT_EQ(standIn().requestCount(rights), 2);
        // A good load ends the retries, so 700 more seconds bring no third request.
        platform::Clock::advance(700 * 1000);
        testsupport::spin(100);
        EXPECT_EQ(standIn().requestCount(rights), 2);
    }
}

// An address off the service that a reply names gets the scanner's own text, whichever
// step meets it: the big-screen confirmation or the follow-up of a log-in.
TEST_F(QRTest, OffServiceAddressesInRepliesGetTheScannersText)
{
    signIn();
    // The scanned address itself is on the service; only the address in its answer points
    // elsewhere. The check therefore has to be made on the reply as well as on the code.
    control(QStringLiteral("/_control/account/qr"),
            QJsonObject{{QStringLiteral("code"), QStringLiteral("away")},
                        {QStringLiteral("first"),
                         QJsonObject{{QStringLiteral("status"), 1},
                                     {QStringLiteral("url"), QStringLiteral("https://collector.elsewhere.example/c?x=1")}}}});
    const QString code = storeCode(QStringLiteral("qrcode/login?code=away&type=1"));
    for (const bool afterLogIn : {false, true}) {
        SCOPED_TRACE(afterLogIn ? "log-in follow-up" : "confirmation");
        platform::Clock::advance(3000);  // the previous tip has gone
        platform::TestDriver::settle();
        if (afterLogIn) {
            auto* login = new KPLoginViewController(1, code);
            m_navigation->pushViewController(login, false);
            platform::TestDriver::settle();
            // Starts the log-in's follow-up without a log-in, as the user is signed in already.
            login->control()->QRCodeLogin(code);
        } else {
            auto* confirm = new KPQRConfirmViewController(code, QString(), 0);
            m_navigation->pushViewController(confirm, false);
            platform::TestDriver::settle();
            platform::TestDriver::tap(confirm->loginBtn());
        }
        // On failure the message lists the overlays that were shown instead.
        ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(QStringLiteral("无效的登录二维码")); }))
            << overlayTexts().join(QLatin1Char(' ')).toStdString();
        m_navigation->popToRootViewController(false);
        platform::TestDriver::settle();
    }
    // One request for each way, added up because the counts are not reset between the rounds. The
    // confirmation count of 0 shows that neither way went on after the foreign address.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/login")), 2);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/confirm")), 0);
}

TEST_F(QRTest, ReaderViewScannerTakesOnlyTheFirstUsableCodeOfAFrame)
{
    // Signed in, so a code leads straight to the confirmation.
    signIn();
    auto* scanner = new KPQRCodeReaderViewController();
    m_navigation->pushViewController(scanner, false);
    platform::TestDriver::settle();
    ASSERT_NE(scanner->captureView(), nullptr);
    EXPECT_TRUE(scanner->captureView()->isRunning());
    EXPECT_FALSE(scanner->captureView()->tracksSymbols());
    // Both codes are usable and arrive in the same frame, so taking them one by one would open two
    // confirmations.
    FrameSource::shared().feed(twoCodes(storeCode(QStringLiteral("qrcode/login?code=a&type=1")),
                                        storeCode(QStringLiteral("qrcode/login?code=b&type=1"))));
    auto* confirm = waitForScreen<KPQRConfirmViewController>();
    ASSERT_NE(confirm, nullptr);
    // Gives a second confirmation the time to appear before the screens are counted.
    testsupport::spin(100);
    platform::TestDriver::settle();
    // The root, the scanner and exactly one confirmation.
    EXPECT_EQ(m_navigation->viewControllers().size(), 3);
    // No torch or album button shows on this screen.
    EXPECT_TRUE(platform::TestDriver::findViews<platform::Button>(scanner->captureView()).isEmpty());
}

TEST_F(QRTest, DeniedCameraShowsTheAlertAndNoBox)
{
    // Has to be set before the scanner opens, as the screen decides on opening whether to build
    // its box and session.
    platform::camera::CameraAuthorization::setStatus(platform::camera::AuthorizationStatus::Denied);
    KPSystemQRCodeReaderVC* scanner = openScanner();
    EXPECT_EQ(scanner->scanBox(), nullptr);
    EXPECT_EQ(scanner->session(), nullptr);
    ASSERT_NE(platform::AlertView::topAlert(), nullptr);
    // The alert offers one button only, and tapping it closes the scanner as well.
    EXPECT_EQ(platform::AlertView::topAlert()->buttonTitles(), QStringList{QStringLiteral("确定")});
    platform::AlertView::topAlert()->tapButtonAtIndex(0);
    platform::TestDriver::settle();
    EXPECT_EQ(top(), m_root);
}

TEST_F(QRTest, BoxSitsByScreenAndSystemAndTheCameraFollowsTheApplication)
{
    // The third argument adds 50 on the 568 screen (104 to 154) but only 30 on the 480 one (100 to
    // 130), so neither top can be worked out from the other.
    EXPECT_EQ(KPQRCodeReaderBaseVC::boxTop(568, true, true), 154);
    EXPECT_EQ(KPQRCodeReaderBaseVC::boxTop(480, false, true), 130);
    EXPECT_EQ(KPQRCodeReaderBaseVC::boxTop(568, true, false), 104);
    EXPECT_EQ(KPQRCodeReaderBaseVC::boxTop(480, false, false), 100);

    KPSystemQRCodeReaderVC* scanner = openScanner();
    // The box is 230 wide and starts at 160 - 115 = 45, which leaves 45 on both sides of a 320
    // screen. Its top is the first of the four values above.
    EXPECT_EQ(scanner->scanBox()->frame(), QRectF(160 - 115, 154, 230, 230));
    auto& center = platform::NotificationCenter::defaultCenter();
    // The checks follow each post without settling, so the camera and the line must react while
    // the notification is being delivered.
    center.post(QString::fromLatin1(kApplicationDidEnterBackgroundNotification));
    EXPECT_FALSE(scanner->session()->isRunning());
    EXPECT_FALSE(scanner->isAnimatingLine());
    center.post(QString::fromLatin1(kApplicationWillEnterForegroundNotification));
    EXPECT_TRUE(scanner->session()->isRunning());
    EXPECT_TRUE(scanner->isAnimatingLine());

    // Off screen the camera stays off, and a memory warning's release is rebuilt.
    m_navigation->pushViewController(new KPViewController(), false);
    platform::TestDriver::settle();
    // Coming to the front restarts the camera only for a scanner that is showing; this one is
    // covered and must stay off.
    center.post(QString::fromLatin1(kApplicationWillEnterForegroundNotification));
    EXPECT_FALSE(scanner->session()->isRunning());
    // Sent while the scanner is covered, so what it lets go of has to be built again when it comes
    // back.
    platform::ViewController::simulateMemoryWarning();
    back();
    EXPECT_NE(scanner->previewLayer(), nullptr);
    EXPECT_TRUE(scanner->session()->isRunning());
}

TEST_F(QRTest, BigScreenConfirmationShowsTheAnswerThenReturnsToTheProfile)
{
    signIn();
    // Put under the confirmation to show that the return goes to the profile page and not to the
    // root.
    auto* profile = new KPProfileViewController();
    m_navigation->pushViewController(profile, false);
    const QString code = storeCode(QStringLiteral("qrcode/login?code=tv9&type=1"));
    // Status 3 comes with its own text, which the screen shows before it leaves.
    control(QStringLiteral("/_control/account/qr"),
            QJsonObject{{QStringLiteral("code"), QStringLiteral("tv9")},
                        {QStringLiteral("first"), QJsonObject{{QStringLiteral("status"), 3},
                                                              {QStringLiteral("message"), QStringLiteral("已在大屏登录")}}}});
    auto* confirm = new KPQRConfirmViewController(code, QString(), 0);
    m_navigation->pushViewController(confirm, false);
    platform::TestDriver::settle();
    EXPECT_EQ(confirm->title(), QStringLiteral("登录大屏版"));
    platform::TestDriver::tap(confirm->loginBtn());
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayTexts().contains(QStringLiteral("已在大屏登录")); }));
    // The screen must not close at once, or the user would miss the answer; moving the clock by
    // 2600 ms ends the wait.
    EXPECT_EQ(top(), confirm);
    platform::Clock::advance(2600);
    platform::TestDriver::settle();
    EXPECT_EQ(top(), profile);
    // Neither the wait nor the return sends the log-in a second time.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/qrcode/login")), 1);
}

// The desktop's own camera (the media back end's), scripted.
class QRCameraTest : public accounttest::AccountTest {
protected:
    // Works for both scanner classes, as each can be built without arguments.
    template <class Screen>
    Screen* open()
    {
        auto* scanner = new Screen();
        m_navigation->pushViewController(scanner, false);
        platform::TestDriver::settle();
        return scanner;
    }
    // Collects the text of each label found under the view, hidden or not, so a hint that was only
    // hidden would still be found.
    static QStringList shownTexts(platform::View* root)
    {
        QStringList out;
        for (platform::Label* label : platform::TestDriver::findViews<platform::Label>(root))
            out << label->text();
        return out;
    }
};

// No camera, or one that cannot be opened: the alert says so, its one button closes the
// screen, and neither box, line nor hint is left; nothing keeps the camera.
TEST_F(QRCameraTest, WithoutACameraThatOpensTheAlertSaysSoAndClosesTheScreen)
{
    using Kind = testsupport::FakeCameraDesktop::Kind;
    // Runs four rounds: a missing and a failing camera, each with both scanner classes.
    for (const Kind kind : {Kind::None, Kind::Failing}) {
        for (const bool zbarScreen : {false, true}) {
            SCOPED_TRACE(testing::Message() << "camera " << int(kind) << (zbarScreen ? ", reader view" : ", pipeline"));
            // Created before the scanner, which looks for the camera as it opens, and replaced in
            // each round so that starts() begins at 0.
            testsupport::FakeCameraDesktop desktop(kind);
            KPQRCodeReaderBaseVC* scanner = nullptr;
            if (zbarScreen)
                scanner = open<KPQRCodeReaderViewController>();
            else
                scanner = open<KPSystemQRCodeReaderVC>();
            // A camera may report its failure some time after the screen has opened, so the alert
            // is waited for.
            ASSERT_TRUE(testsupport::waitUntil([] {
                platform::TestDriver::settle();
                return platform::AlertView::topAlert() != nullptr;
            }));
            platform::AlertView* alert = platform::AlertView::topAlert();
            EXPECT_EQ(alert->title(), QString());
            EXPECT_EQ(alert->message(), QString::fromUtf8(KPQRCodeReaderBaseVC::kNoCameraMessage));
            EXPECT_EQ(alert->buttonTitles(), QStringList{QStringLiteral("确定")});
            platform::TestDriver::settle();
            // An unusable camera and a refused permission are kept apart, though both end in an
            // alert with one button.
            EXPECT_TRUE(scanner->cameraUnavailable());
            EXPECT_FALSE(scanner->cameraDenied());
            EXPECT_EQ(scanner->scanBox(), nullptr);
            EXPECT_EQ(scanner->scanLine(), nullptr);
            EXPECT_FALSE(shownTexts(scanner->view()).contains(QStringLiteral("对准二维码 自动识别")));
            EXPECT_FALSE(desktop.isRunning());
            // The failed attempt must not leave the device open.
            EXPECT_FALSE(FrameSource::shared().isDeviceOpen());
            // With no camera there is nothing to start, so the count is 0; a camera that fails has
            // been tried exactly once.
            EXPECT_EQ(desktop.starts(), kind == Kind::None ? 0 : 1);
            // Coming back to the front does not try again behind the alert.
            platform::NotificationCenter::defaultCenter().post(
                QString::fromLatin1(kApplicationWillEnterForegroundNotification));
            EXPECT_FALSE(scanner->isAnimatingLine());
            // A second attempt would raise the count to 2 for the failing camera.
            EXPECT_EQ(desktop.starts(), kind == Kind::None ? 0 : 1);
            alert->tapButtonAtIndex(0);
            platform::TestDriver::settle();
            // The round must end on the root, as the next one pushes its scanner on the same
            // stack.
            EXPECT_EQ(m_navigation->topViewController(), m_root);
        }
    }
}

// A code in front of the desktop's camera is read from its frames; the camera runs only
// while the scanner shows.
TEST_F(QRCameraTest, TheDesktopsCameraIsReadWhileTheScannerShows)
{
    testsupport::FakeCameraDesktop desktop(testsupport::FakeCameraDesktop::Kind::Working);
    auto* scanner = open<KPSystemQRCodeReaderVC>();
    EXPECT_EQ(platform::AlertView::topAlert(), nullptr);
    ASSERT_NE(scanner->scanBox(), nullptr);
    // Opening the scanner is enough to start the camera; no code has been shown yet.
    EXPECT_TRUE(desktop.isRunning());
    // The frames come from the desktop's device and not from pictures a test feeds in, so this
    // covers the path the other tests replace.
    EXPECT_FALSE(FrameSource::shared().isFed());
    const QString code = standIn().storeRoot() + QStringLiteral("qrcode/login?code=cam1&type=1");
    desktop.show(platform::camera::makeQRCodeImage(code));
    KPLoginViewController* login = nullptr;
    // No one is signed in, so reading the code shows itself as a log-in screen on top.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        platform::TestDriver::settle();
        login = qobject_cast<KPLoginViewController*>(m_navigation->topViewController());
        return login != nullptr;
    }));
    EXPECT_EQ(login->qRCodeLoginURL(), code);
    // Covered, the camera is let go (its light goes off); back, it runs again.
    EXPECT_FALSE(desktop.isRunning());
    EXPECT_FALSE(FrameSource::shared().isDeviceOpen());
    m_navigation->popViewController(false);
    platform::TestDriver::settle();
    EXPECT_TRUE(desktop.isRunning());
    // One start for each time the scanner came on screen.
    EXPECT_EQ(desktop.starts(), 2);
    m_navigation->popViewController(false);
    platform::TestDriver::settle();
    // Closing the scanner frees the device just as covering it does.
    EXPECT_FALSE(FrameSource::shared().isDeviceOpen());
}

}  // namespace

#include "QRTest.moc"
