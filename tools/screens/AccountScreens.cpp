// The account screens: the log-in screen (empty and filled), the two registration
// screens (the number, and the code with its countdown), the big-screen confirmation,
// the scanner with a QR code before the camera and with the camera refused, the share
// sheet over a fixture screen and the tip of a share cancelled in the QQ app, and a
// card redeemed through the scanner (against the stand-in) whose rights could not be
// reloaded yet. The camera's picture is a QR code drawn here.

#include "Screens.h"

#include "account/KPAuthView.h"
#include "account/KPLoginViewController.h"
#include "account/KPQQManager.h"
#include "account/KPSSOManager.h"
#include "account/KPRegistViewController.h"
#include "account/KPSharePopupMenuView.h"
#include "account/qr/KPQRConfirmViewController.h"
#include "account/qr/KPQRCodeDispatch.h"
#include "account/qr/KPSystemQRCodeReaderVC.h"
#include "service/KPUser.h"

#include "platform/camera/CameraAuthorization.h"
#include "platform/camera/Capture.h"
#include "platform/camera/QRDecoder.h"
#include "platform/media/MediaBackend.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/views/ImageView.h"
#include "tools/qr-pictures/QRCodeImage.h"

#include <QJsonObject>
#include <QPainter>

using namespace screens;

namespace {

// Puts a screen up without animation, lets it settle and then lays everything out, so that the
// caller finds it ready to type into or to change. The template hands back the screen's own type,
// which the callers need for authView(), dispatcher() and session().
template <class Screen>
Screen* push(KPNavigationController* navigation, Screen* screen)
{
    navigation->pushViewController(screen, false);
    platform::TestDriver::settle();
    platform::TestDriver::layoutAll();
    return screen;
}

// What the camera sees: a code on a big screen in a dim room.
QImage cameraPicture()
{
    // Twice the 320 by 568 of posterScreen()'s poster in both dimensions.
    QImage room(640, 1136, QImage::Format_RGB32);
    QPainter p(&room);
    QLinearGradient wall(0, 0, 0, room.height());
    wall.setColorAt(0, QColor(150, 142, 128));
    wall.setColorAt(1, QColor(92, 84, 74));
    p.fillRect(room.rect(), wall);
    // A television on the wall, its lower edge above the scanner's caption.
    p.fillRect(QRect(40, 250, 560, 540), QColor(24, 24, 28));
    // The lit panel inside the television's frame: 14 pixels in from each edge, as 54 - 40 = 14
    // and 560 - 532 = 28 for the two sides together.
    p.fillRect(QRect(54, 264, 532, 512), QColor(38, 38, 44));
    const QImage code = platform::camera::makeQRCodeImage(
        QStringLiteral("https://store.varn-video.example/api/qrcode/login?code=tv1&type=1"), 8);
    // A square of 340 centred on (320, 560), so it spans 150 to 490 across and 390 to 730 down,
    // within the lit panel. drawImage() stretches the code to this square, so its size here does
    // not depend on how many modules the text needs. The code's own white quiet zone keeps it
    // apart from the dark panel.
    const QRect target(320 - 170, 560 - 170, 340, 340);
    p.drawImage(target, code);
    return room;
}

// The backdrop for the share sheet and for the tip of the cancelled share: a titled fixture screen
// covered by one poster of 320 by 568.
FixtureScreen* posterScreen(KPNavigationController* navigation)
{
    return pushScreen(navigation, QStringLiteral("远方的山"), [](FixtureScreen* s) {
        auto* poster = new platform::ImageView(QRectF(0, 0, 320, 568));
        poster->setImage(fixturePoster(QSizeF(320, 568)));
        s->view()->addSubview(poster);
    });
}

}  // namespace

SCREENS_SET(account)
{
    shots.shoot(QStringLiteral("account_login"), [](platform::Window*, KPNavigationController* navigation) {
        push(navigation, new KPLoginViewController());
    });
    shots.shoot(QStringLiteral("account_login_filled"), [](platform::Window*, KPNavigationController* navigation) {
        auto* screen = push(navigation, new KPLoginViewController());
        // authView() is used here through its concrete type, which has the second field as well.
        auto* form = dynamic_cast<KPLoginAuthView*>(screen->authView());
        platform::TestDriver::typeText(form->oneTextField(), QStringLiteral("13800138000"));
        platform::TestDriver::typeText(form->twoTextField(), QStringLiteral("secret12"));
        // Typing ended in the second field, so that is the one to give up the focus before the
        // picture is taken.
        form->twoTextField()->resignFirstResponder();
    });
    shots.shoot(QStringLiteral("account_register_phone"), [](platform::Window*, KPNavigationController* navigation) {
        auto* screen = push(navigation, new KPRegistAuthViewController());
        platform::TestDriver::typeText(screen->authView()->oneTextField(), QStringLiteral("13912345678"));
        screen->authView()->oneTextField()->resignFirstResponder();
    });
    shots.shoot(QStringLiteral("account_register_code"), [](platform::Window*, KPNavigationController* navigation) {
        // The number goes in through the constructor, as if it came from the screen in the shot
        // above; nothing is typed here.
        push(navigation, new KPRegistViewController(QStringLiteral("13912345678")));
    });
    shots.shoot(QStringLiteral("account_qr_confirm"), [](platform::Window*, KPNavigationController* navigation) {
        push(navigation, new KPQRConfirmViewController(QStringLiteral("https://store.varn-video.example/api/qrcode/login?type=1"),
                                                       QString(), 0));
    });
    shots.shoot(QStringLiteral("account_scanner"), [](platform::Window*, KPNavigationController* navigation) {
        // Fed before the scanner is pushed, so that there is a picture to show by the time push()
        // has settled. The source is shared by the whole program: what is fed here stays until
        // stopFeeding() or the next feed().
        platform::camera::FrameSource::shared().feed(cameraPicture());
        auto* scanner = push(navigation, new KPSystemQRCodeReaderVC());
        // Hold the reading: the look shows the scanner, not where the code leads.
        scanner->dispatcher()->setIsReading(true);
        // With no delegate the session has nobody to report a code to, although one is in the
        // picture.
        scanner->session()->setMetadataObjectsDelegate(nullptr);
    });
    shots.shoot(QStringLiteral("account_scanner_denied"), [](platform::Window*, KPNavigationController* navigation) {
        // The status belongs to the whole program, not to a screen. It has to be Denied before the
        // scanner is made, and it goes back to Authorized once push() has settled, so that later
        // scanners are not refused as well.
        platform::camera::CameraAuthorization::setStatus(platform::camera::AuthorizationStatus::Denied);
        push(navigation, new KPSystemQRCodeReaderVC());
        platform::camera::CameraAuthorization::setStatus(platform::camera::AuthorizationStatus::Authorized);
    });
    shots.shoot(QStringLiteral("account_scanner_no_camera"), [](platform::Window*, KPNavigationController* navigation) {
        // A desktop without a camera, whatever this machine has.
        platform::camera::FrameSource::shared().stopFeeding();
        // The exchange hands back the backend that was in use. It is kept while the scanner opens
        // with none, then put back for whatever runs afterwards.
        platform::media::Backend* media = platform::media::exchangeBackendForTesting(nullptr);
        push(navigation, new KPSystemQRCodeReaderVC());
        platform::media::exchangeBackendForTesting(media);
    });
    shots.shoot(QStringLiteral("account_share_sheet"), [](platform::Window*, KPNavigationController* navigation) {
        FixtureScreen* screen = posterScreen(navigation);
        // The sheet is made for the fixture screen's view, so that screen has to be up first;
        // settling after show() lets the sheet reach its place.
        auto* sheet = new KPSharePopupMenuView(screen->view(), KPPopupMenuBaseView::kOrientationPortrait);
        sheet->show();
        platform::TestDriver::settle();
    });
    shots.shoot(QStringLiteral("account_qq_share_cancelled"), [](platform::Window*, KPNavigationController* navigation) {
        posterScreen(navigation);
        // The answer is handed straight to the handler, so no QQ app takes part. The poster is
        // pushed first to give the tip something to lie over.
        KPSSOManager::instance().QQ()->onResp(
            platform::social::QQBaseResp{platform::social::kQQSendMessageToQQResp, QStringLiteral("-4"), QString()});
        platform::TestDriver::settle();
    });

    StandIn standIn;
    if (!standIn.start()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    const QString passport = QStringLiteral("13800000021");
    const QString password = QStringLiteral("secret21");
    const QString card = QStringLiteral("VARN-QR-7777");
    standIn.control(QStringLiteral("account/accounts"),
                    QJsonObject{{QStringLiteral("passport"), passport}, {QStringLiteral("pwd"), password}});
    standIn.control(QStringLiteral("store/card"), QJsonObject{{QStringLiteral("card_no"), card},
                                                              {QStringLiteral("privilege_id"), 3},
                                                              {QStringLiteral("amount"), 30}});
    // Signs in before the fault is set up, so that the fault is left for the reload after the
    // card.
    if (!signInAs(passport, password)) {
        shots.failSet(QStringLiteral("the user's sign-in"));
        return;
    }
    // The card goes through, the reload of the rights after it does not.
    standIn.control(QStringLiteral("account/fault"),
                    QJsonObject{{QStringLiteral("path"), QStringLiteral("user/privileges")},
                                {QStringLiteral("status"), 500},
                                {QStringLiteral("statusText"), QStringLiteral("服务繁忙")}});
    const QString code = standIn.ports().value(QStringLiteral("storeRoot")).toString()
        + QStringLiteral("qrcode/card?card_no=%1&type=4").arg(card);
    shots.shoot(QStringLiteral("account_card_redeemed_rights_later"),
                [code](platform::Window*, KPNavigationController* navigation) {
                    // Needed again, because the shot without a camera stopped the feeding.
                    platform::camera::FrameSource::shared().feed(cameraPicture());
                    auto* scanner = push(navigation, new KPSystemQRCodeReaderVC());
                    // The picture holds the log-in code, not the card's, so the session is cut off
                    // and the card's text is given to the dispatcher by hand. Unlike in
                    // account_scanner, the reading is not held here, since this code is meant to
                    // be followed.
                    scanner->session()->setMetadataObjectsDelegate(nullptr);
                    scanner->dispatcher()->handleText(code);
                    expect(QStringLiteral("the redeemed card's alert"),
                           [] { return platform::AlertView::topAlert() != nullptr; });
                    platform::TestDriver::layoutAll();
                });
    // Asks for the top alert afresh on each turn, since closing one may uncover another; the loop
    // ends when none is left.
    while (platform::AlertView::topAlert())
        platform::AlertView::topAlert()->tapButtonAtIndex(0);
    // The user is shared by the whole program, so the account must not stay signed in after this
    // set.
    KPUser::shareInstance().logout();
}
