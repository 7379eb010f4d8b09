// The personal pages and the rest of the store: the profile page signed out, signed
// in and in the review stage, personal information with its sheets, nickname editing,
// settings, the three lists of my films (with a row's delete button), the redeem-code
// page and its result, the purchase records, the film purchase page and its result,
// and the profile store buttons with the purchase bars; fed by the service stand-in
// started for these looks.

#include "Screens.h"

#include "personal/KPChangeViewController.h"
#include "personal/KPImagePickerDelegate.h"
#include "personal/KPMyMoviesControl.h"
#include "personal/KPMyMoviesViewController.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileSegmentView.h"
#include "personal/KPProfileViewController.h"
#include "personal/KPSettingViewController.h"
#include "purchase/KPPurchaseManager.h"
#include "purchase/KPRights.h"
#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "store/KPActivateCardController.h"
#include "store/KPActivateCardVC.h"
#include "store/KPMoviePurchaseVC.h"
#include "store/KPProfileMovieCoinsButton.h"
#include "store/KPProfileVipButton.h"
#include "store/KPPurchaseHelper.h"
#include "store/KPPurchasedRecordsViewController.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPRouter.h"
#include "ui/KPWebViewController.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "ui/KPTextField.h"

#include "platform/camera/Capture.h"
#include "platform/media/MediaBackend.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/controllers/ImagePickerController.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/web/WebView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPolygonF>
#include <QStandardPaths>
#include <QUrl>

#include <functional>
#include <memory>

using namespace screens;

namespace {

// The account registered further down under account/accounts and then signed in. Coins, membership
// and viewing records are attached to this same passport, so a different passport in one of those
// calls would leave the signed-in user without that data.
const QString kPassport = QStringLiteral("xiaowang@varn.example");
const QString kPassword = QStringLiteral("looks-1");
// Where the stand-in draws its pictures ("scheme://host:port").
QString g_pictureOrigin;

// Reads g_pictureOrigin at the moment of the call, so the set has to fill that variable before it
// builds records, films or offers. picture(1001, 240, 135) gives the origin followed by
// /pictures/album-1001-h_240x135.jpg.
QString picture(int aid, int width, int height)
{
    return QStringLiteral("%1/pictures/album-%2-h_%3x%4.jpg").arg(g_pictureOrigin).arg(aid).arg(width).arg(height);
}

// The next request to path answers with this data.
void script(StandIn& standIn, const QString& path, const QJsonObject& data)
{
    // The answer travels through the service's fault control, but with status 200 and an empty
    // status text, so the client receives it as an ordinary successful reply. It serves one
    // request, so call this right before the look that makes that request.
    standIn.control(QStringLiteral("account/fault"), QJsonObject{{QStringLiteral("path"), path},
                                                                 {QStringLiteral("status"), 200},
                                                                 {QStringLiteral("statusText"), QString()},
                                                                 {QStringLiteral("data"), data}});
}

KPViewController* topOf(KPNavigationController* navigation)
{
    // The cast is unchecked: the top controller must really be a KPViewController. Use shown()
    // where the type of the screen is in question.
    return static_cast<KPViewController*>(navigation->topViewController());
}

// The screen on top once it settled, when it is a T; else the look fails, what named.
template <class T>
T* shown(KPNavigationController* navigation, const char* what)
{
    // Settling comes first, so that a push just made has finished before the top of the stack is
    // read.
    platform::TestDriver::settle();
    auto* screen = qobject_cast<T*>(navigation->topViewController());
    if (!screen)
        fail(QString::fromUtf8(what));
    // Null when another kind of screen is on top. The failure is already recorded by then, so
    // callers just test the pointer and need not report it again.
    return screen;
}

// Lets remote pictures arrive, then lays everything out again.
void settlePictures(int ms = 600)
{
    // The pause has to come first: settling and layout can take account only of pictures that have
    // already arrived. The wait is a fixed time, not a check that the pictures are there.
    pause(ms);
    platform::TestDriver::settle();
    platform::TestDriver::layoutAll();
}

KPProfileViewController* openProfile(KPNavigationController* navigation)
{
    KPRouter::openProfile(topOf(navigation));
    // May be null. It is handed on as it is after the wait, so openInfo has to test it.
    auto* page = shown<KPProfileViewController>(navigation, "the profile page");
    settlePictures();
    return page;
}

// The personal information page, opened from the profile page.
KPProfileInfoViewController* openInfo(KPNavigationController* navigation)
{
    KPProfileViewController* profile = openProfile(navigation);
    if (!profile)
        return nullptr;
    // Calls the profile page's login action directly and expects it to lead to the personal
    // information page. In this set openInfo is used only after signInAs has succeeded; keep that
    // order when adding looks.
    profile->actionLogin();
    return shown<KPProfileInfoViewController>(navigation, "the personal information page");
}

// Tab 0 is the list the page opens with, 1 the attention list and 2 the purchased films. The
// number also picks the table to wait for, so the tab taps and tableForList have to agree on it.
KPMyMoviesViewController* openMyFilms(KPNavigationController* navigation, int tab)
{
    KPRouter::openMyFilms(topOf(navigation));
    auto* page = shown<KPMyMoviesViewController>(navigation, "the my films page");
    if (!page)
        return nullptr;
    // As a tap on the tab does.
    if (tab == 1)
        page->segmentView()->selectedAttention();
    else if (tab == 2)
        page->segmentView()->selectedPurchased();
    KPPulledTableView* table = page->tableForList(tab);
    // The rows come from a request, so the look waits for the table to stop reloading before it
    // allows time for the rows' pictures. The page is returned even when this wait fails.
    expect(QStringLiteral("the list loaded"), [table] { return !table->reloading(); });
    settlePictures(900);
    return page;
}

// Builds one entry of a viewing list. The vid is the aid with 01 appended, so 1001 gives 100101.
// The position is a number but the length is text, as in 3725 of "5820", which is about 64 percent
// watched.
QJsonObject record(int aid, const QString& name, const char* score, int year, const char* category,
                   int position, const char* length)
{
    // Category names hold Chinese text and must go through fromUtf8; the score and the length are
    // plain ASCII, for which QLatin1String is enough.
    return QJsonObject{{QStringLiteral("aid"), QString::number(aid)},
                       {QStringLiteral("vid"), QString::number(aid) + QStringLiteral("01")},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("horz_image_240x135"), picture(aid, 240, 135)},
                       {QStringLiteral("imdb_score"), QLatin1String(score)},
                       {QStringLiteral("year"), year},
                       {QStringLiteral("episode_time_position"), position},
                       {QStringLiteral("episode_time_length"), QLatin1String(length)},
                       {QStringLiteral("categories"),
                        QJsonArray{QJsonObject{{QStringLiteral("name"), QString::fromUtf8(category)}}}}};
}

// A few photos in the desktop's Pictures folder, drawn here: a portrait to become the
// avatar and two views; and one saved by an earlier version in the client's own folder.
// Gives the portrait's path.
QString fillPhotoLibrary()
{
    // Both folders are made first because QImage::save does not create missing directories.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    QDir().mkpath(platform::photos::PhotoAlbum::legacyFolder());
    // The save lambda holds this variable by reference. Assigning another folder to it later
    // redirects the saves that follow, which is how the fourth photo reaches the legacy folder.
    QString folder = platform::photos::PhotoAlbum::folder();
    auto save = [&folder](const QString& name, const std::function<void(QPainter&, const QRectF&)>& draw) {
        // A new QImage holds undefined pixels, so each draw function begins by filling the whole
        // rectangle. The coordinates below are all written for this 600 by 600 square and must
        // change with it.
        QImage photo(600, 600, QImage::Format_RGB32);
        QPainter painter(&photo);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, QRectF(photo.rect()));
        // Painting is ended explicitly so that the picture is complete before it is encoded.
        painter.end();
        const QString path = folder + QLatin1Char('/') + name;
        // The result of the save is not looked at; the path is returned either way.
        photo.save(path, "JPG", 90);
        return path;
    };
    const QString portrait = save(QStringLiteral("IMG_0001.jpg"), [](QPainter& p, const QRectF& r) {
        QLinearGradient sky(r.topLeft(), r.bottomLeft());
        sky.setColorAt(0, QColor(242, 190, 120));
        sky.setColorAt(1, QColor(198, 110, 82));
        p.fillRect(r, sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(64, 44, 40));
        // The circle spans 400 to 720 vertically while the image ends at 600, so its lower part is
        // cut off and the top reads as shoulders.
        p.drawEllipse(QRectF(140, 400, 320, 320));  // shoulders
        p.setBrush(QColor(236, 200, 170));
        p.drawEllipse(QRectF(215, 170, 170, 200));  // face
        p.setBrush(QColor(52, 36, 30));
        // Qt counts these angles in sixteenths of a degree, anticlockwise from three o'clock. From
        // 0 over 180 * 16 is therefore the upper half of the ellipse.
        p.drawChord(QRectF(205, 150, 190, 150), 0, 180 * 16);  // hair
        p.setBrush(QColor(60, 40, 36));
        p.drawEllipse(QRectF(255, 255, 14, 14));
        p.drawEllipse(QRectF(331, 255, 14, 14));
        p.setPen(QPen(QColor(170, 90, 80), 5, Qt::SolidLine, Qt::RoundCap));
        // Starts at 200 degrees and runs 140 degrees anticlockwise to 340, through the lowest
        // point at 270, which makes the mouth a smile.
        p.drawArc(QRectF(272, 290, 56, 40), 200 * 16, 140 * 16);
    });
    save(QStringLiteral("IMG_0002.jpg"), [](QPainter& p, const QRectF& r) {
        QLinearGradient sky(r.topLeft(), r.bottomLeft());
        sky.setColorAt(0, QColor(96, 150, 210));
        sky.setColorAt(1, QColor(200, 225, 240));
        p.fillRect(r, sky);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 96, 120));
        // The first five points trace two peaks from left to right; the last two close the shape
        // along the bottom edge. The green rectangle drawn afterwards covers its lower part from
        // 470 down.
        p.drawPolygon(QPolygonF({QPointF(0, 420), QPointF(180, 200), QPointF(330, 400), QPointF(460, 240),
                                 QPointF(600, 420), QPointF(600, 600), QPointF(0, 600)}));
        p.setBrush(QColor(60, 120, 70));
        p.drawRect(QRectF(0, 470, 600, 130));
    });
    save(QStringLiteral("IMG_0003.jpg"), [](QPainter& p, const QRectF& r) {
        QLinearGradient sea(r.topLeft(), r.bottomLeft());
        sea.setColorAt(0, QColor(250, 170, 110));
        sea.setColorAt(0.55, QColor(230, 120, 90));
        // The two stops at 0.55 and 0.56 almost touch, so the colour changes within about 6
        // pixels, from 330 to 336, and looks like a horizon instead of a smooth blend.
        sea.setColorAt(0.56, QColor(40, 80, 120));
        sea.setColorAt(1, QColor(20, 40, 70));
        p.fillRect(r, sea);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 220, 150));
        p.drawEllipse(QRectF(240, 250, 120, 120));
    });
    // From here save() writes into the legacy folder, so this has to stay after the three ordinary
    // photos.
    folder = platform::photos::PhotoAlbum::legacyFolder();
    save(QStringLiteral("IMG_0004.jpg"), [](QPainter& p, const QRectF& r) {
        p.fillRect(r, QColor(18, 22, 44));
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            // The remainder spreads the heights without random numbers, so the picture is the same
            // on every run: i = 0 gives 180, i = 3 gives 399, and i = 4 wraps round to 212.
            const double h = 180 + (i * 73) % 260;
            p.setBrush(QColor(40 + i * 6, 46 + i * 5, 70));
            // Eight blocks at steps of 75 span the 600 pixel width, and a width of 70 leaves a gap
            // of 5 after each.
            p.drawRect(QRectF(i * 75, 600 - h, 70, h));
            p.setBrush(QColor(250, 210, 120));
            // The roof lies at 600 - h, so the first window sits 20 below it and the next ones
            // follow every 40. A block 180 high gets windows at 440, 480, 520 and 560.
            for (double y = 620 - h; y < 580; y += 40)
                p.drawRect(QRectF(i * 75 + 16, y, 12, 16));
        }
    });
    return portrait;
}

}  // namespace

// The looks run in order and share one service, one user and one pair of photo folders, so their
// order matters. The signed-out pages come first, then the account's data and the sign-in, then
// the avatar, personal pages, film lists and store, and at the end the review stage and the
// logout. The steps between looks rely on the look before them having finished.
SCREENS_SET(personal)
{
    // Lives until the end of the set, because the looks below keep sending requests to it.
    StandIn standIn;
    if (!standIn.start()) {
        shots.failSet(QStringLiteral("the service stand-in"));
        return;
    }
    const QUrl catalogue(standIn.ports().value(QStringLiteral("catalogueRoot")).toString());
    // Dropping the path and the query leaves scheme, host and port with no slash at the end;
    // picture() adds the slash itself.
    g_pictureOrigin = catalogue.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).toString();
    // The stand-in's web host as it answers over https.
    const QString secureWebHost =
        QStringLiteral("127.0.0.1:%1").arg(standIn.ports().value(QStringLiteral("https")).toInt());
    KPUser::shareInstance().initializeUserInfo();

    // This look and the next two need a signed-out user, so they have to stay above the signInAs
    // call.
    shots.shoot(QStringLiteral("personal_profile_signed_out"), [](platform::Window*, KPNavigationController* n) {
        openProfile(n);
    });
    shots.shoot(QStringLiteral("personal_my_films_signed_out"), [](platform::Window*, KPNavigationController* n) {
        openMyFilms(n, 0);
    });
    shots.shoot(QStringLiteral("store_purchase_records_signed_out"), [](platform::Window*, KPNavigationController* n) {
        n->pushViewController(new KPPurchasedRecordsViewController(), false);
        platform::TestDriver::settle();
    });

    // The account has to exist before signInAs can use it, and its coins and membership have to be
    // set before refreshRights asks for them. That is why these control calls come ahead of the
    // sign-in.
    standIn.control(QStringLiteral("account/accounts"),
                    QJsonObject{{QStringLiteral("passport"), kPassport},
                                {QStringLiteral("pwd"), kPassword},
                                {QStringLiteral("nickname"), QStringLiteral("影迷小王")},
                                {QStringLiteral("gender"), QStringLiteral("1")},
                                {QStringLiteral("birthday"), QStringLiteral("1992-06-18")}});
    standIn.control(QStringLiteral("store/coins"),
                    QJsonObject{{QStringLiteral("passport"), kPassport}, {QStringLiteral("count"), 120}});
    standIn.control(QStringLiteral("store/member"),
                    QJsonObject{{QStringLiteral("passport"), kPassport}, {QStringLiteral("expire_in"), 45}});
    // Films of the stand-in's catalogue, with its names and pictures.
    const QJsonArray watched{record(1001, QStringLiteral("长河落日"), "9.1", 2013, "剧情", 3725, "5820"),
                             record(1004, QStringLiteral("南山有雪"), "8.9", 2011, "爱情", 1290, "8280"),
                             record(1012, QStringLiteral("深海迷踪"), "8.6", 2012, "冒险", 5140, "7080"),
                             record(1007, QStringLiteral("小城之春"), "8.2", 2012, "爱情", 620, "7740")};
    standIn.control(QStringLiteral("account/records"),
                    QJsonObject{{QStringLiteral("passport"), kPassport}, {QStringLiteral("catalog"), 1},
                                {QStringLiteral("videos"), watched}});
    // Reuses three of the watched records in another order: 1012, 1001 and 1007. The picture can
    // then tell the two catalogs apart.
    standIn.control(QStringLiteral("account/records"),
                    QJsonObject{{QStringLiteral("passport"), kPassport}, {QStringLiteral("catalog"), 2},
                                {QStringLiteral("videos"), QJsonArray{watched.at(2), watched.at(0), watched.at(3)}}});
    // The rights are requested only once the sign-in has succeeded. If either step fails, the rest
    // of the set is given up, since the looks below depend on a signed-in user.
    if (!signInAs(kPassport, kPassword) || !refreshRights()) {
        shots.failSet(QStringLiteral("the user's sign-in"));
        return;
    }

    // Goes the whole way from the profile page to an album that has been read: the information
    // page, the photo sheet, the album button, the picker. It returns null when a page or the
    // picker did not come up, with the failure already recorded.
    auto pickFromAlbum = [](KPNavigationController* n) -> platform::ImagePickerController* {
        auto* info = openInfo(n);
        if (!info)
            return nullptr;
        // No row was really tapped, so there is no cell to pass.
        info->selectedPhotoWithCell(nullptr);
        platform::TestDriver::settle();
        if (platform::ActionSheet* sheet = platform::ActionSheet::topSheet())
            sheet->tapButtonAtIndex(int(sheet->buttonTitles().indexOf(QStringLiteral("手机相册"))));
        // The picker comes up as a result of the tap, so the events have to be worked off before
        // the page is asked for it.
        platform::TestDriver::settle();
        // The outer imagePicker() is the page's helper object; the inner one is the platform
        // picker it presented, which is null when none came up.
        platform::ImagePickerController* picker = info->imagePicker()->imagePicker();
        // The folders are walked and the thumbnails read on a worker.
        if (!picker) {
            fail(QStringLiteral("the photo library"));
            return nullptr;
        }
        // Without this wait the album could be pictured before the worker has delivered its
        // thumbnails, and the empty album would look the same as one still being read.
        expect(QStringLiteral("the photo library read"), [picker] { return picker->isLibraryRead(); });
        settlePictures(300);
        return picker;
    };
    // Before the folders are filled: the album has no picture.
    shots.shoot(QStringLiteral("personal_avatar_album_empty"),
                [pickFromAlbum](platform::Window*, KPNavigationController* n) { pickFromAlbum(n); });
    // Has to run after the empty album look and before the looks that expect photos. The path of
    // the portrait is kept for the look that picks it as the avatar.
    const QString portrait = fillPhotoLibrary();
    shots.shoot(QStringLiteral("personal_avatar_sheet"), [](platform::Window*, KPNavigationController* n) {
        if (auto* info = openInfo(n))
            info->selectedPhotoWithCell(nullptr);
        platform::TestDriver::settle();
    });
    // Takes the same way as pickFromAlbum but taps the camera button, and returns nothing. What
    // appears then depends on the camera the caller has prepared, so it serves both the look with
    // a camera and the one without.
    auto openCamera = [](KPNavigationController* n) {
        auto* info = openInfo(n);
        if (!info)
            return;
        info->selectedPhotoWithCell(nullptr);
        platform::TestDriver::settle();
        if (platform::ActionSheet* sheet = platform::ActionSheet::topSheet())
            sheet->tapButtonAtIndex(int(sheet->buttonTitles().indexOf(QStringLiteral("拍照"))));
        platform::TestDriver::settle();
    };
    shots.shoot(QStringLiteral("personal_avatar_camera"), [openCamera](platform::Window*, KPNavigationController* n) {
        QImage seen(640, 480, QImage::Format_RGB32);
        {
            // The inner block destroys the painter at its end, so the frame is finished before it
            // is fed to the camera.
            QPainter p(&seen);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient wall(0, 0, 0, 480);
            wall.setColorAt(0, QColor(214, 196, 170));
            wall.setColorAt(1, QColor(150, 126, 104));
            p.fillRect(seen.rect(), wall);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(58, 42, 36));
            p.drawEllipse(QRectF(200, 330, 240, 240));  // shoulders
            p.setBrush(QColor(236, 200, 170));
            p.drawEllipse(QRectF(255, 140, 130, 160));  // face
            p.setBrush(QColor(40, 30, 26));
            p.drawChord(QRectF(248, 122, 144, 110), 0, 180 * 16);  // hair
        }
        // The frame is fed before the camera is opened, so that there is a picture to show as soon
        // as it comes up.
        platform::camera::FrameSource::shared().feed(seen);
        openCamera(n);
        platform::TestDriver::settle();
    });
    shots.shoot(QStringLiteral("personal_avatar_no_camera"),
                [openCamera](platform::Window*, KPNavigationController* n) {
                    // A desktop without a camera, whatever this machine has.
                    platform::camera::FrameSource::shared().stopFeeding();
                    // The exchange hands back the backend that was in use. Keep it, because it is
                    // the one to be put back below.
                    platform::media::Backend* media = platform::media::exchangeBackendForTesting(nullptr);
                    openCamera(n);
                    // Without this the looks that follow would run with no media backend. An early
                    // return added between the two exchanges would skip it.
                    platform::media::exchangeBackendForTesting(media);
                });
    shots.shoot(QStringLiteral("personal_avatar_album"), [pickFromAlbum](platform::Window*, KPNavigationController* n) {
        pickFromAlbum(n);
    });
    // The portrait becomes the avatar through the page, as a user's pick would.
    shots.shoot(QStringLiteral("personal_info_avatar"), [pickFromAlbum, portrait](platform::Window*, KPNavigationController* n) {
        // Passes the portrait's path straight to the picker instead of tapping a thumbnail, so the
        // look does not depend on the order of the photos in the album.
        if (platform::ImagePickerController* picker = pickFromAlbum(n))
            picker->pickFile(portrait);
        platform::TestDriver::settle();
        // The account was registered without a picture, so an address that is no longer empty
        // means the upload was answered. Only then is there a picture to wait for.
        expect(QStringLiteral("the new avatar's address"),
               [] { return !KPUser::shareInstance().userInfo()->smallimg.isEmpty(); });
        settlePictures();
    });

    shots.shoot(QStringLiteral("personal_profile"), [](platform::Window*, KPNavigationController* n) { openProfile(n); });
    shots.shoot(QStringLiteral("personal_info"), [](platform::Window*, KPNavigationController* n) {
        openInfo(n);
        // openInfo just settles the page and does not wait for pictures, so the avatar needs this
        // extra time.
        settlePictures();
    });
    shots.shoot(QStringLiteral("personal_info_gender_sheet"), [](platform::Window*, KPNavigationController* n) {
        if (auto* info = openInfo(n))
            info->selectedGenderWithCell(nullptr);
        platform::TestDriver::settle();
    });
    shots.shoot(QStringLiteral("personal_info_birthday"), [](platform::Window*, KPNavigationController* n) {
        if (auto* info = openInfo(n))
            info->selectedBirthdayWithCell(nullptr);
        platform::TestDriver::settle();
    });
    shots.shoot(QStringLiteral("personal_nickname"), [](platform::Window*, KPNavigationController* n) {
        // Pushes the editor directly, with its title and the nickname the account was registered
        // with, instead of going through the information page.
        n->pushViewController(new KPChangeViewController(QStringLiteral("昵称"), QStringLiteral("影迷小王")), false);
        auto* editor = shown<KPChangeViewController>(n, "the nickname page");
        if (editor) {
            // The name contains a space and an exclamation mark and is then confirmed, so the look
            // shows how the page responds to such input.
            editor->textField()->setText(QStringLiteral("影迷 小王!"));
            editor->rightButtonClicked();
        }
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("personal_settings"), [](platform::Window*, KPNavigationController* n) {
        // The prompt on as start-up leaves it, and pictures in the cache to size.
        KPAppSetting::setOpen3G(true);
        const QString folder = KPUtility::imageDiskCacheFolder();
        QDir().mkpath(folder);
        QFile cached(folder + QStringLiteral("/looks-picture"));
        // 2600 * 1024 bytes is 2,662,400, about 2.5 MB, so the page has a visible amount to
        // report.
        if (cached.open(QIODevice::WriteOnly))
            cached.write(QByteArray(2600 * 1024, 'p'));
        // Closing writes out what is still buffered, so the file has its full size on disk before
        // the settings page is opened.
        cached.close();
        n->pushViewController(new KPSettingViewController(), false);
        platform::TestDriver::settle();
        pause(300);
    });
    shots.shoot(QStringLiteral("personal_settings_cleared"), [](platform::Window*, KPNavigationController* n) {
        n->pushViewController(new KPSettingViewController(), false);
        auto* page = shown<KPSettingViewController>(n, "the settings page");
        if (!page)
            return;
        pause(300);
        // Row 0 of section 1 is the row that clears the cache. The selection method is called
        // directly, as the table would after a tap.
        page->didSelectRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(0, 1));
        expect(QStringLiteral("the cleared tip"), [page] { return page->alertMessageHUD() != nullptr; });
        platform::TestDriver::settle();
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("personal_feedback"), [&secureWebHost](platform::Window*, KPNavigationController* n) {
        // The engine refuses its sandbox to root (the tool runs as root in CI). The
        // feedback page goes over https: the web host is the stand-in's https port,
        // whose loopback certificate the engine is told to take (read when the engine
        // starts, so this holds when no web page was made before).
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors");
        // Remembers the web host when it is created and puts it back when the look ends, also on
        // the early return below. It must therefore be created before the variable is overwritten.
        struct HostBack {
            QByteArray plain = qgetenv("KP_WEB_HOST");
            ~HostBack() { qputenv("KP_WEB_HOST", plain); }
        } hostBack;
        qputenv("KP_WEB_HOST", secureWebHost.toUtf8());
        n->pushViewController(new KPSettingViewController(), false);
        auto* settings = shown<KPSettingViewController>(n, "the settings page");
        if (!settings)
            return;
        settings->openFeedback();
        if (auto* web = shown<KPWebViewController>(n, "the feedback page"))
            expectPageDrawn(web);
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("personal_my_films_watch"), [](platform::Window*, KPNavigationController* n) {
        openMyFilms(n, 0);
    });
    shots.shoot(QStringLiteral("personal_my_films_delete"), [](platform::Window*, KPNavigationController* n) {
        auto* page = openMyFilms(n, 1);
        // Row 1 is the second film, so the list needs at least two entries. openMyFilms has
        // already waited for the rows to load.
        if (page)
            page->attentionTableView()->showDeleteConfirmationForRow(platform::IndexPath::forRow(1, 0));
        platform::TestDriver::layoutAll();
    });
    // Taken once, so that all four films share the same system time and the remaining times differ
    // by exactly the hours given.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Times are in milliseconds: 46 hours left gives now + 165,600,000, and -30 gives a moment
    // 108,000,000 before now, already expired. Exactly 0 is a special case that sends an expiry
    // time of 0 instead of the present moment.
    auto film = [now](int aid, const QString& name, double hoursLeft) {
        return QJsonObject{{QStringLiteral("aid"), aid},
                           {QStringLiteral("album_name"), name},
                           {QStringLiteral("hor_big_pic"), picture(aid, 320, 180)},
                           {QStringLiteral("expire_time"), hoursLeft == 0 ? 0.0 : double(now) + hoursLeft * 3600000},
                           {QStringLiteral("system_time"), double(now)}};
    };
    // One page with a total of 4 matches the four films, so the list has nothing more to load. The
    // answer is used up by one request, which is why it is set right before the look of the bought
    // films.
    script(standIn, QStringLiteral("film/my"),
                   QJsonObject{{QStringLiteral("total"), 4},
                               {QStringLiteral("total_page"), 1},
                               {QStringLiteral("content"),
                                QJsonArray{film(1001, QStringLiteral("长河落日"), 46), film(1005, QStringLiteral("铁骑孤城"), 0.5),
                                           film(1012, QStringLiteral("深海迷踪"), 0),
                                           film(1009, QStringLiteral("猎鹰行动"), -30)}}});
    shots.shoot(QStringLiteral("personal_my_films_bought"), [](platform::Window*, KPNavigationController* n) {
        openMyFilms(n, 2);
    });

    // The number has to match the code typed in the two redeem looks. The first of them only types
    // it, so the card is still unused when the second activates it.
    standIn.control(QStringLiteral("store/card"),
                    QJsonObject{{QStringLiteral("card_no"), QStringLiteral("VARN-2024-8888")},
                                {QStringLiteral("privilege_id"), 3},
                                {QStringLiteral("amount"), 30}});
    shots.shoot(QStringLiteral("store_redeem"), [](platform::Window*, KPNavigationController* n) {
        KPRouter::openActivateCard(topOf(n), 0);
        auto* page = shown<KPActivateCardVC>(n, "the redeem page");
        // The text is typed only once the hotline button exists. A missing page ends the condition
        // before the wait, so the lambda never works on a null page.
        if (page && expect(QStringLiteral("the hotline"), [page] { return page->contactBtn() != nullptr; }))
            page->textField()->setText(QStringLiteral("VARN-2024-8888"));
        platform::TestDriver::layoutAll();
    });
    shots.shoot(QStringLiteral("store_redeem_done"), [](platform::Window*, KPNavigationController* n) {
        KPRouter::openActivateCard(topOf(n), 0);
        auto* page = shown<KPActivateCardVC>(n, "the redeem page");
        if (!page || !expect(QStringLiteral("the hotline"), [page] { return page->contactBtn() != nullptr; }))
            return;
        page->textField()->setText(QStringLiteral("VARN-2024-8888"));
        // Calls the button's action directly; the reply arrives later, so the alert has to be
        // waited for.
        page->activateCardController()->activateBtnAction();
        expect(QStringLiteral("the redeemed card's alert"), [] { return platform::AlertView::topAlert() != nullptr; });
        platform::TestDriver::layoutAll();
    });
    // The redeem look ends with its alert still up, and it would cover the next looks. Tapping
    // button 0 has to dismiss the alert on top, as the loop ends only when none is left.
    while (platform::AlertView::topAlert())
        platform::AlertView::topAlert()->tapButtonAtIndex(0);

    // The creation time is in seconds and goes back one day for each id: order 1 gets 1717913600
    // and order 9 gets 1717222400, so the higher the id, the older the order.
    auto order = [](int id, const char* title, const char* method, int price, int status, const char* addition) {
        return QJsonObject{{QStringLiteral("id"), QString::number(id)},
                           {QStringLiteral("title"), QString::fromUtf8(title)},
                           {QStringLiteral("payMethod"), QLatin1String(method)},
                           {QStringLiteral("price"), price},
                           {QStringLiteral("status"), status},
                           {QStringLiteral("orderAddition"), QString::fromUtf8(addition)},
                           {QStringLiteral("createdAt"), 1718000000 - id * 86400}};
    };
    // The nine orders mix the payment methods card, f_coin, ios_iap and gift with the statuses 0,
    // 2 and 3. Order 3 also carries an addition, sent as JSON inside a string and not as a nested
    // object. Keep the total equal to the number of orders.
    script(standIn, QStringLiteral("orders/all"),
                   QJsonObject{{QStringLiteral("total"), 9},
                               {QStringLiteral("content"),
                                QJsonArray{order(9, "30天会员", "card", 0, 2, ""),
                                           order(8, "雪山飞渡", "f_coin", 50, 0, ""),
                                           order(7, "30天会员", "card", 0, 3, ""),
                                           order(6, "长河落日", "f_coin", 50, 3, ""),
                                           order(5, "12个月会员", "ios_iap", 19800, 3, ""),
                                           order(4, "120影币", "ios_iap", 1200, 0, ""),
                                           order(3, "深海迷踪", "ios_iap", 1250, 3, R"({"cost_coin": 30})"),
                                           order(2, "新用户礼包", "gift", 0, 3, ""),
                                           order(1, "1个月会员", "ios_iap", 1999, 2, "")}}});
    shots.shoot(QStringLiteral("store_purchase_records"), [](platform::Window*, KPNavigationController* n) {
        auto* page = new KPPurchasedRecordsViewController();
        n->pushViewController(page, false);
        platform::TestDriver::settle();
        // The data is waited for first and the end of the table's reload second; the last settle
        // then lets the loaded rows take their place.
        expect(QStringLiteral("the purchase records"), [page] { return !page->recordsData().isEmpty(); });
        expect(QStringLiteral("the records' list loaded"), [page] { return !page->tableView()->reloading(); });
        platform::TestDriver::settle();
    });

    // Both purchase looks capture this model by value, so each page starts from the same offer.
    // The price and the coins are text, not numbers.
    KPMoviePurchaseUIModel offer;
    offer.coinNum = QStringLiteral("50");
    offer.commodity_id = QStringLiteral("101001");
    offer.movieTitle = QStringLiteral("长河落日");
    offer.vipPrice = QStringLiteral("16.50");
    offer.posterView = picture(1001, 320, 180);
    offer.isTVOD = false;
    offer.aid = QStringLiteral("1001");
    shots.shoot(QStringLiteral("store_film_purchase"), [offer](platform::Window*, KPNavigationController* n) {
        n->pushViewController(new KPMoviePurchaseVC(nullptr, offer), false);
        settlePictures();
    });
    shots.shoot(QStringLiteral("store_film_purchase_done"), [offer](platform::Window*, KPNavigationController* n) {
        auto* page = new KPMoviePurchaseVC(nullptr, offer);
        n->pushViewController(page, false);
        platform::TestDriver::settle();
        // Switches the page to its result directly, so no payment is made and no coins are spent.
        page->reDrawCurrentView(true);
        platform::TestDriver::layoutAll();
    });

    shots.shoot(QStringLiteral("store_profile_buttons"), [](platform::Window*, KPNavigationController* n) {
        pushScreen(n, QStringLiteral("会员与影币"), [](FixtureScreen* screen) {
            platform::View* root = screen->view();
            // The two buttons mirror each other on a width of 320: the first runs from 10 to 157,
            // the second from 163 to 310.
            auto* vip = new KPProfileVipButton(QRectF(10, kTop + 16, 147, 40));
            // Membership and coins come from the rights loaded after the sign-in, so this look has
            // to stay ahead of the logout.
            vip->setVip(true, KPRights::expirationTime());
            root->addSubview(vip);
            auto* coins = new KPProfileMovieCoinsButton(QRectF(163, kTop + 16, 147, 40));
            coins->setMovieCoinsCount(int(KPRights::coinCount()));
            root->addSubview(coins);
            auto* other = new KPProfileVipButton(QRectF(10, kTop + 64, 147, 40));
            other->setVip(false, QString());
            root->addSubview(other);
            // Top of the first bar. Five bars of height 50 at steps of 62 leave gaps of 12, and
            // the last one ends at kTop + 424.
            double y = kTop + 126;
            // Builds a commodities reply as the service would send it: the user's own state under
            // user_info and one entry with a buy_type for each type in offers. An empty list gives
            // an empty cate_comodities array.
            auto answer = [](int status, int type, double expireIn, QList<int> offers) {
                QJsonArray list;
                for (int t : offers)
                    list.append(QJsonObject{{QStringLiteral("buy_type"), t}});
                return KPVideoCommoditiesReturnModel(QJsonObject{
                    {QStringLiteral("user_info"), QJsonObject{{QStringLiteral("buy_status"), status},
                                                              {QStringLiteral("buy_type"), type},
                                                              {QStringLiteral("expire_in"), expireIn}}},
                    {QStringLiteral("cate_comodities"), list}});
            };
            // Three cases share status 2 and differ in what is on offer: types 1 and 3 together, 1
            // alone, 3 alone. The last two have status 0 and status 1 with nothing on offer, so
            // the helper has to choose the bar from the user's state.
            for (const KPVideoCommoditiesReturnModel& model :
                 {answer(2, 0, 0, {1, 3}), answer(2, 0, 0, {1}), answer(2, 0, 0, {3}), answer(0, 3, 1000, {}),
                  answer(1, 1, 0, {})}) {
                // The helper builds the bar from the model, and the frame is set afterwards to
                // place it in the column.
                platform::View* bar = KPPurchaseHelper::shareInstance().purchaseBtnByModel(model);
                bar->setFrame(QRectF(8, y, 304, 50));
                root->addSubview(bar);
                y += 62;
            }
        });
    });

    // The flag sits on the shared user, not on the page, so it has to be set before the profile
    // page is opened.
    KPUser::shareInstance().setIsReviewStage(true);
    shots.shoot(QStringLiteral("personal_profile_review"), [](platform::Window*, KPNavigationController* n) {
        openProfile(n);
    });
    // Put back at once, since the flag would otherwise stay on the shared user for whatever runs
    // next. The logout after it leaves no account signed in.
    KPUser::shareInstance().setIsReviewStage(false);
    KPUser::shareInstance().logout();
}
