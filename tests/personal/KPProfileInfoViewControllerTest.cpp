// The personal-information page: each change reaches the service and, once accepted,
// the stored user record; the avatar is scaled, sent and shown, and a file that is no
// picture is refused; the album offers the desktop's pictures with its subfolders and
// the client's own, newest first, big photos read only as large as they are shown; the
// camera takes the frame on screen, or is refused where there is none; the account is
// copied only on the user's copy; log-out in and out of the review stage.

#include "tests/personal/PersonalFixture.h"
#include "tests/support/FakeCamera.h"
#include "tests/support/PngWriter.h"
#include "tests/support/RasterWriter.h"

#include "platform/ui/views/DatePicker.h"

#include "personal/KPAvatarImageView.h"
#include "personal/KPChangeViewController.h"
#include "personal/KPImagePickerDelegate.h"
#include "personal/KPProfileInfoTableViewCell.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileViewController.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPUser.h"
#include "ui/KPDataPickerView.h"
#include "ui/KPStatusView.h"

#include "platform/camera/Capture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureReads.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/Application.h"
#include "platform/ui/controllers/ImagePickerController.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryFile>

#include <cstdio>
#include <functional>
#include <iterator>

#include <unistd.h>

namespace {

using Info = KPProfileInfoViewController;

class KPProfileInfoViewControllerTest : public personaltest::PersonalFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PersonalFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(signInBuyer());
    }
    // The profile page, then the information page over it.
    Info* openInfo()
    {
        KPRouter::openProfile(screen());
        auto* profile = top<KPProfileViewController>();
        if (!profile)
            return nullptr;
        profile->actionLogin();
        return top<Info>();
    }
    static KPProfileInfoTableViewCell* row(Info* page, int index)
    {
        return qobject_cast<KPProfileInfoTableViewCell*>(
            page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(index, 0)));
    }
    static QJsonObject profileOnService()
    {
        return controlGet(QStringLiteral("state?passport=") + QString::fromLatin1(QUrl::toPercentEncoding(storetest::kBuyer)))
            .value(QStringLiteral("profile"))
            .toObject();
    }
    // The stored record, as the next launch reads it.
    static std::shared_ptr<KPUserInfo> storedRecord()
    {
        relaunch();
        KPUser::shareInstance().initializeUserInfo();
        return KPUser::shareInstance().userInfo();
    }
    static void tapSheet(const QString& title)
    {
        platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
        ASSERT_TRUE(sheet);
        const int index = int(sheet->buttonTitles().indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString();
        sheet->tapButtonAtIndex(index);
        platform::TestDriver::settle();
    }
};

TEST_F(KPProfileInfoViewControllerTest, RowsShowTheRecord)
{
    KPUser::shareInstance().userInfo()->gender = QStringLiteral("1");
    KPUser::shareInstance().userInfo()->birthday = QStringLiteral("1990-02-03");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("个人资料"));
    EXPECT_FALSE(row(page, 0)->avatar()->isHidden());
    EXPECT_TRUE(row(page, 0)->arrowImageView()->isHidden());
    EXPECT_EQ(row(page, 1)->cellDesLabel()->text(), storetest::kBuyer);
    EXPECT_TRUE(row(page, 1)->arrowImageView()->isHidden());
    EXPECT_EQ(row(page, 3)->cellDesLabel()->text(), QStringLiteral("1990-02-03"));
    EXPECT_EQ(row(page, 4)->cellDesLabel()->text(), QStringLiteral("男"));
    EXPECT_FALSE(row(page, 4)->arrowImageView()->isHidden());
    EXPECT_EQ(page->heightForRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(0, 0)), 56);
    EXPECT_EQ(page->heightForRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(2, 0)), 44);
}

TEST_F(KPProfileInfoViewControllerTest, GenderAndBirthdaySurviveARestart)
{
    KPUser::shareInstance().userInfo()->birthday = QStringLiteral("1990-02-03");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 4));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("女")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/user/update")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("gender")).toString(),
              QStringLiteral("2"));
    EXPECT_EQ(row(page, 4)->cellDesLabel()->text(), QStringLiteral("女"));

    ASSERT_TRUE(tapRow(page->tableView(), 0, 3));
    KPDataPickerView* picker = page->picker();
    ASSERT_FALSE(picker->isHidden());
    EXPECT_EQ(picker->picker()->date().date(), QDate(1990, 2, 3)) << "the wheel starts at the birthday given";
    picker->pickerCompletionBlock()(QStringLiteral("1988-08-08"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_EQ(row(page, 3)->cellDesLabel()->text(), QStringLiteral("1988-08-08"));
    EXPECT_EQ(profileOnService().value(QStringLiteral("birthday")).toString(), QStringLiteral("1988-08-08"));

    const auto stored = storedRecord();
    EXPECT_EQ(stored->genderText(), QStringLiteral("女"));
    EXPECT_EQ(stored->birthday, QStringLiteral("1988-08-08"));
}

TEST_F(KPProfileInfoViewControllerTest, RefusedChangeKeepsTheRecordAndShowsWhy)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    fault(QStringLiteral("user/update"), 500, QStringLiteral("服务繁忙"));
    page->changeUserInfoWithParameters({{QStringLiteral("gender"), QStringLiteral("2")}},
                                       [] { KPUser::shareInstance().userInfo()->gender = QStringLiteral("2"); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(page).isEmpty(); }, 8000));
    EXPECT_EQ(tipOf(page), QStringLiteral("服务繁忙"));
    EXPECT_FALSE(isLoading(page));
    EXPECT_NE(KPUser::shareInstance().userInfo()->gender, QStringLiteral("2"));
}

TEST_F(KPProfileInfoViewControllerTest, AvatarIsScaledToCoverItsSide)
{
    struct Case {
        QSize picture;
        double scale;
        QSize sent;
    };
    const Case cases[] = {
        {{600, 400}, 2, {450, 300}},
        {{400, 600}, 2, {300, 450}},
        {{100, 100}, 2, {300, 300}},
        {{3000, 1000}, 3, {1350, 450}},
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_EQ(Info::scaledAvatar(picture, 150, c.scale).size(), c.sent) << c.picture.width();
    }
}

TEST_F(KPProfileInfoViewControllerTest, PickedAvatarIsUploadedShownAndKept)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 0));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("手机相册")));
    platform::ImagePickerController* picker = page->imagePicker()->imagePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(page->presentedViewController(), picker);
    // The picker's bar is light: the status bar has dark content over it.
    EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::Default);

    // A file that is no picture: the picker says so and stays; nothing is sent.
    ASSERT_TRUE(QDir().mkpath(platform::photos::PhotoAlbum::folder()));
    const QString junk = platform::photos::PhotoAlbum::folder() + QStringLiteral("/junk.png");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    picker->pickFile(junk);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return overlayText(picker->view()) == QStringLiteral("无法读取该图片"); }));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/avatar/upload")), 0);

    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    picker->pickImage(photo);
    platform::TestDriver::settle();
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/avatar/upload")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(platform::Application::shared().statusBarStyle(), platform::StatusBarStyle::LightContent);
    const QString url = KPUser::shareInstance().userInfo()->smallimg;
    EXPECT_TRUE(url.contains(QStringLiteral("/avatars/")));
    // The row shows the sent picture at once: the square crop, scaled to cover 42.
    const QImage shown = row(page, 0)->avatar()->image();
    EXPECT_EQ(shown.size(), QSize(300, 300));
    EXPECT_EQ(storedRecord()->smallimg, url);
}

TEST_F(KPProfileInfoViewControllerTest, CameraWithoutOneSaysSo)
{
    testsupport::FakeCameraDesktop desktop(testsupport::FakeCameraDesktop::Kind::None);
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->selectedPhotoWithCell(row(page, 0));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("拍照")));
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(tipOf(page), QStringLiteral("此设备没有可用的相机"));
}

// The desktop's camera shows live in the picker; the shutter takes the frame on screen,
// which becomes the avatar. One that cannot be opened says so, and its shutter takes
// nothing.
TEST_F(KPProfileInfoViewControllerTest, TheCameraTakesTheFrameOnScreenOrSaysItCannotOpen)
{
    {
        testsupport::FakeCameraDesktop desktop(testsupport::FakeCameraDesktop::Kind::Working);
        Info* page = openInfo();
        ASSERT_TRUE(page);
        page->selectedPhotoWithCell(row(page, 0));
        ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("拍照")));
        platform::ImagePickerController* picker = page->imagePicker()->imagePicker();
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->captureSession());
        EXPECT_TRUE(desktop.isRunning());
        // Nothing on screen yet: the shutter takes nothing.
        EXPECT_FALSE(picker->takePicture());
        QImage seen(640, 480, QImage::Format_RGB32);
        seen.fill(QColor(30, 160, 90));
        desktop.show(seen);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !picker->captureSession()->latestFrame().isNull(); }));
        platform::TestDriver::tap(picker->shutterButton());
        platform::TestDriver::settle();
        ASSERT_TRUE(waitForRequests(QStringLiteral("/api/avatar/upload")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
        EXPECT_FALSE(page->presentedViewController());
        EXPECT_FALSE(desktop.isRunning()) << "the camera is let go with the picker";
        // The frame's centred square, scaled to cover the avatar's side.
        const QImage shown = row(page, 0)->avatar()->image();
        EXPECT_EQ(shown.size(), QSize(300, 300));
        EXPECT_EQ(shown.pixelColor(150, 150), QColor(30, 160, 90));
        platform::Clock::advance(3000);
    }
    testsupport::FakeCameraDesktop desktop(testsupport::FakeCameraDesktop::Kind::Failing);
    Info* page = top<Info>();
    ASSERT_TRUE(page);
    page->selectedPhotoWithCell(row(page, 0));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("拍照")));
    platform::ImagePickerController* picker = page->imagePicker()->imagePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return overlayText(picker->view()) == QStringLiteral("此设备没有可用的相机"); }));
    EXPECT_FALSE(picker->shutterButton()->isEnabled());
    EXPECT_FALSE(picker->takePicture());
    picker->cancel();
    platform::TestDriver::settle();
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/avatar/upload")), 1);
}

// Writes a picture file with the given modification time; without a format the file
// holds bytes that are no picture.
QString putPicture(const QString& path, const QImage& picture, const QDateTime& modified, const char* format = "PNG",
                   QImageIOHandler::Transformations turned = QImageIOHandler::TransformationNone,
                   bool progressive = false)
{
    EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    if (format) {
        QImageWriter writer(path, format);
        writer.setQuality(10);
        writer.setTransformation(turned);
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(picture)) << writer.errorString().toStdString();
    } else {
        QFile junk(path);
        EXPECT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
    }
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    file.setFileTime(modified, QFileDevice::FileModificationTime);
    return path;
}

// Opens the album from the avatar row and waits until it has read every picture.
platform::ImagePickerController* openAlbum(Info* page, int timeoutMs = 15000)
{
    page->selectedPhotoWithCell(nullptr);
    platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
    if (!sheet)
        return nullptr;
    sheet->tapButtonAtIndex(int(sheet->buttonTitles().indexOf(QStringLiteral("手机相册"))));
    platform::TestDriver::settle();
    platform::ImagePickerController* picker = page->imagePicker()->imagePicker();
    if (!picker || !testsupport::waitUntil([&] { return picker->isLibraryRead(); }, timeoutMs))
        return nullptr;
    return picker;
}

// The album is the desktop's Pictures folder with its subfolders and the pictures saved
// earlier in the client's own folder, newest first, each shown by a thumbnail; files that
// are no pictures are left out. Where the desktop has no Pictures folder the client's
// own serves alone.
TEST_F(KPProfileInfoViewControllerTest, TheAlbumOffersTheDesktopsPicturesAndTheEarlierOnesNewestFirst)
{
    const QString legacy = platform::photos::PhotoAlbum::legacyFolder();
    const QDateTime now = QDateTime::currentDateTime();
    auto put = [&](const QString& folder, const QString& name, int minutesAgo, const char* format = "PNG") {
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(QColor(10 * minutesAgo, 90, 140));
        return putPicture(folder + QLatin1Char('/') + name, picture, now.addSecs(-60 * minutesAgo), format);
    };
    const QString early = put(legacy, QStringLiteral("IMG-20240101-120000-001.JPG"), 20, "JPG");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    auto pickerFiles = [&] {
        platform::ImagePickerController* picker = openAlbum(page);
        EXPECT_TRUE(picker);
        if (!picker)
            return QStringList();
        for (int i = 0; i < picker->files().size(); ++i)
            EXPECT_FALSE(picker->thumbnailAt(i).isNull()) << i;
        const QStringList files = picker->files();
        picker->cancel();
        platform::TestDriver::settle();
        return files;
    };
    EXPECT_EQ(pickerFiles(), QStringList{early});

    const QString pictures = testsupport::picturesFolder();
    const QString newest = put(pictures, QStringLiteral("海边.png"), 1);
    const QString older = put(pictures, QStringLiteral("old photo.jpeg"), 30, "JPG");
    put(pictures, QStringLiteral("notes.txt"), 2, nullptr);
    put(pictures, QStringLiteral(".hidden.png"), 3);
    put(pictures, QStringLiteral("broken.jpg"), 0, nullptr);
    const QString inside = put(pictures + QStringLiteral("/Holidays"), QStringLiteral("inside.png"), 4);
    EXPECT_EQ(pickerFiles(), (QStringList{newest, inside, early, older}));
}

// The allocation limit of every picture reader, for a while.
class ReaderLimit {
public:
    explicit ReaderLimit(int megabytes) : m_was(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~ReaderLimit() { QImageReader::setAllocationLimit(m_was); }

private:
    int m_was;
};

// What the process writes to its standard error while one lives (the decoders' own
// libraries write there past Qt's message handler).
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { restore(); }
    QString text()
    {
        restore();
        m_file.seek(0);
        return QString::fromUtf8(m_file.readAll());
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

// A camera's photo far over 40 megapixels shows and becomes the avatar, read only as
// large as its tile and the avatar need: with the readers held to 16 MB it would not
// decode whole. A photo turned by its orientation tag shows upright, a screenshot in a
// subfolder shows, a GIF that Qt's reader would hold whole past the limit shows, and a
// picture cut short or damaged and bytes that are no picture are left out, quietly:
// the terminal is the client's own. A progressive JPEG of 48 MP shows (its decoder
// keeps the whole picture's coefficients whatever size is asked, 140 MiB); one whose
// few bytes claim 13000 x 13000 would keep 483 MiB, and an XPM would pass the limit
// whole: both are offered as pictures too big, and say so when picked.
TEST_F(KPProfileInfoViewControllerTest, BigPhotosShowAndArePickedReadAtTheSizeTheyAreShown)
{
    const QString pictures = testsupport::picturesFolder();
    const QDateTime now = QDateTime::currentDateTime();
    QImage huge(9000, 7000, QImage::Format_Grayscale8);
    huge.fill(90);
    const QString big = putPicture(pictures + QStringLiteral("/DCIM/IMG_0001.jpg"), huge, now.addSecs(-60), "JPG");
    huge = QImage();
    // Red on the left and blue on the right as stored; the tag turns it a quarter to the
    // right, so upright the red is on top.
    QImage sideways(120, 60, QImage::Format_RGB32);
    sideways.fill(QColor(230, 20, 20));
    QPainter(&sideways).fillRect(60, 0, 60, 60, QColor(20, 20, 230));
    const QString turned = putPicture(pictures + QStringLiteral("/turned.jpg"), sideways, now.addSecs(-120), "JPG",
                                      QImageIOHandler::TransformationRotate90);
    QImage small(200, 120, QImage::Format_RGB32);
    small.fill(QColor(40, 160, 90));
    const QString shot = putPicture(pictures + QStringLiteral("/Screenshots/shot.png"), small, now.addSecs(-180));
    // Cut short (a JPEG's decoder would hand it back grey where its bytes end, a BMP's
    // with what its memory held), or damaged inside.
    for (const char* name : {"/cut.png", "/cut.jpg", "/cut.bmp", "/damaged.png"}) {
        const QString path = pictures + QString::fromLatin1(name);
        const QString suffix = QFileInfo(path).suffix().toUpper();
        putPicture(path, small, now, suffix == QLatin1String("JPG") ? "JPG" : qPrintable(suffix));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        if (path.contains(QLatin1String("damaged"))) {
            QByteArray bytes = file.readAll();
            const qsizetype at = bytes.indexOf("IDAT") + 20;
            bytes[at] = char(bytes.at(at) ^ 0x10);
            file.seek(0);
            file.write(bytes);
        } else {
            ASSERT_TRUE(file.resize(file.size() * 3 / 4));
        }
    }
    putPicture(pictures + QStringLiteral("/Screenshots/junk.jpg"), QImage(), now, nullptr);
    // Formats read whole (XPM, a byte a pixel that Qt's readers count as four) that
    // would pass the readers' limit are left out too; a GIF is read by its rows and
    // shows, unless it is cut short (Qt's reader would show one smaller than a tile as
    // if whole).
    const QString drawing =
        putPicture(pictures + QStringLiteral("/drawing.xpm"), small.scaled(2400, 2000), now.addSecs(-30), "XPM");
    testsupport::PngPattern plain;
    plain.pixel = [](int, int) { return qRgb(40, 160, 90); };
    const QString poster = pictures + QStringLiteral("/poster.gif");
    for (const QString& path : {poster, pictures + QStringLiteral("/cut.gif")}) {
        const int side = path == poster ? 2000 : 40;
        ASSERT_TRUE(testsupport::writeGif(path, side * 6 / 5, side, {qRgb(40, 160, 90)}, plain));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(now.addSecs(path == poster ? -90 : 0), QFileDevice::FileModificationTime);
        if (path != poster) {
            ASSERT_TRUE(file.resize(file.size() * 3 / 4));
        }
    }

    const QString layered = putPicture(pictures + QStringLiteral("/layered.jpg"), small, now.addSecs(-240), "JPG",
                                       QImageIOHandler::TransformationNone, true);
    const QString wide = putPicture(pictures + QStringLiteral("/wide.jpg"), small.scaled(8000, 6000), now.addSecs(-40),
                                    "JPG", QImageIOHandler::TransformationNone, true);
    const QString claimed = pictures + QStringLiteral("/claimed.jpg");
    {
        QFile copy(layered);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        QByteArray bytes = copy.readAll();
        const qsizetype frame = bytes.indexOf("\xff\xc2");
        ASSERT_GT(frame, 0);
        // 13000 (0x32c8) rows and columns.
        for (int at : {5, 7})
            bytes[frame + at] = char(0x32), bytes[frame + at + 1] = char(0xc8);
        QFile file(claimed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.setFileTime(now.addSecs(-20), QFileDevice::FileModificationTime);
    }

    const ReaderLimit limit(16);
    EXPECT_EQ(platform::PictureReader::read(claimed, QSize(300, 300)).outcome,
              platform::PictureReader::Outcome::TooBig);
    Info* page = openInfo();
    ASSERT_TRUE(page);
    StandardErrorCapture terminal;
    platform::ImagePickerController* picker = openAlbum(page);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->files(), (QStringList{claimed, drawing, wide, big, poster, turned, shot, layered}));
    for (int i = 0; i < int(picker->files().size()); ++i) {
        EXPECT_EQ(picker->isTooBigAt(i), i < 2) << i;
        EXPECT_FALSE(picker->thumbnailAt(i).isNull()) << i;
    }
    EXPECT_EQ(picker->thumbnailAt(0), platform::Bundle::image(QStringLiteral("photoNone")));
    const QString printed = terminal.text();
    EXPECT_FALSE(printed.contains(QLatin1String("libpng"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("JPEG"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("allocation limit"))) << printed.toStdString();
    // The big ones at the tile's pixels, not their own.
    for (const QString& photo : {big, wide}) {
        const QImage tile = picker->thumbnailAt(int(picker->files().indexOf(photo)));
        EXPECT_LE(tile.width(), 200);
        EXPECT_EQ(tile.width(), tile.height());
    }
    const QImage tile = picker->thumbnailAt(int(picker->files().indexOf(poster)));
    ASSERT_FALSE(tile.isNull());
    EXPECT_LE(tile.width(), 200);
    EXPECT_EQ(tile.pixel(tile.width() / 2, tile.height() / 2), qRgb(40, 160, 90));
    const QImage upright = picker->thumbnailAt(int(picker->files().indexOf(turned)));
    ASSERT_FALSE(upright.isNull());
    EXPECT_GT(upright.pixelColor(upright.width() / 2, 3).red(), 150);
    EXPECT_GT(upright.pixelColor(upright.width() / 2, upright.height() - 4).blue(), 150);

    // A picture too big says so when picked; the album stays.
    for (const QString& refused : {claimed, drawing}) {
        picker->pickFile(refused);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return overlayText(picker->view()) == QStringLiteral("图片过大，请选择其他图片"); }));
        EXPECT_EQ(page->presentedViewController(), picker);
        platform::Clock::advance(3000);
    }
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/avatar/upload")), 0);

    picker->pickFile(big);
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/avatar/upload")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(row(page, 0)->avatar()->image().size(), QSize(300, 300));
    EXPECT_NEAR(row(page, 0)->avatar()->image().pixelColor(150, 150).green(), 90, 4);
}

// Pictures of 48 megapixels (an 8000 x 6000 scan or export) of every kind read by
// their rows show, read to their colours at the tile's size, and read so at the
// avatar's. PNGs: grey (of 8 bits and of 1, as a scan), grey with alpha, RGB of 16
// bits, a palette with and without alpha, interlaced, and the RGB and RGBA that Qt's
// own reader scales as it reads. BMPs: 24 bits, run-length coded, and a scan of 1 bit
// stored top-down. PPM, and a PBM scan. A GIF, and one interlaced. An icon holding a PNG, whose directory can say
// no more than 256 pixels. The readers are held to 16 MB, a third of the smallest 24-
// or 32-bit picture whole: each is read by its rows. The terminal stays the client's
// own.
TEST_F(KPProfileInfoViewControllerTest, BigPicturesOfEveryKindShowAndArePickedInTheirColours)
{
    using testsupport::BmpKind;
    using testsupport::PngKind;
    using testsupport::PnmKind;
    using Writer = std::function<bool(const QString&, int, int, const testsupport::PngPattern&)>;
    auto png = [](const PngKind& kind) -> Writer {
        return [kind](const QString& path, int w, int h, const testsupport::PngPattern& pattern) {
            return testsupport::writePng(path, w, h, kind, pattern);
        };
    };
    auto bmp = [](const BmpKind& kind) -> Writer {
        return [kind](const QString& path, int w, int h, const testsupport::PngPattern& pattern) {
            return testsupport::writeBmp(path, w, h, kind, pattern);
        };
    };
    auto pnm = [](const PnmKind& kind) -> Writer {
        return [kind](const QString& path, int w, int h, const testsupport::PngPattern& pattern) {
            return testsupport::writePnm(path, w, h, kind, pattern);
        };
    };
    const QRgb top = qRgb(230, 230, 230), left = qRgb(40, 40, 40), right = qRgb(160, 160, 160);
    const QRgb red = qRgb(210, 40, 30), green = qRgb(30, 170, 70), blue = qRgb(40, 60, 220);
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const struct Kind {
        const char* name;
        Writer write;
        // The top quarter, and the left and right halves below it.
        QRgb top, left, right;
    } kinds[] = {
        {"grey.png", png({PngKind::Grey, 8}), top, left, right},
        {"scan.png", png({PngKind::Grey, 1}), white, black, white},
        {"grey with alpha.png", png({PngKind::GreyAlpha, 8}), top, qRgba(40, 40, 40, 128), right},
        {"rgb 16 bits.png", png({PngKind::Rgb, 16}), red, green, blue},
        {"palette.png", png({PngKind::Palette, 8, false, {red, green, blue}}), red, green, blue},
        {"palette with alpha.png", png({PngKind::Palette, 8, false, {red, qRgba(30, 170, 70, 100), blue}}), red,
         qRgba(30, 170, 70, 100), blue},
        {"interlaced.png", png({PngKind::Rgb, 8, true}), red, green, blue},
        {"rgb.png", png({PngKind::Rgb, 8}), red, green, blue},
        {"rgba.png", png({PngKind::Rgba, 8}), red, green, qRgba(40, 60, 220, 200)},
        {"24 bits.bmp", bmp({24}), red, green, blue},
        {"run-length.bmp", bmp({8, BmpKind::Rle8, {red, green, blue}}), red, green, blue},
        {"scan top-down.bmp", bmp({1, BmpKind::Rgb, {black, white}, 40, true}), white, black, white},
        {"colour.ppm", pnm({PnmKind::Colour}), red, green, blue},
        {"scan.pbm", pnm({PnmKind::Bitmap}), white, black, white},
        {"colour.gif",
         [&](const QString& path, int w, int h, const testsupport::PngPattern& pattern) {
             return testsupport::writeGif(path, w, h, {red, green, blue}, pattern);
         },
         red, green, blue},
        {"interlaced.gif",
         [&](const QString& path, int w, int h, const testsupport::PngPattern& pattern) {
             return testsupport::writeGif(path, w, h, {red, green, blue}, pattern, true);
         },
         red, green, blue},
        {"icon.ico",
         [](const QString& path, int w, int h, const testsupport::PngPattern& pattern) {
             const QString inside = path + QStringLiteral(".inside");
             const bool written = testsupport::writePng(inside, w, h, {PngKind::Rgb, 8}, pattern)
                                  && testsupport::writeIconOfPng(path, inside);
             return QFile::remove(inside) && written;
         },
         red, green, blue},
    };
    constexpr int kWidth = 8000, kHeight = 6000;
    const QString pictures = testsupport::picturesFolder();
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QDateTime now = QDateTime::currentDateTime();
    QStringList files;
    for (const Kind& k : kinds) {
        testsupport::PngPattern pattern;
        pattern.pixel = [&k](int x, int y) { return y < kHeight / 4 ? k.top : x < kWidth / 2 ? k.left : k.right; };
        pattern.rowKind = [](int y) { return y < kHeight / 4 ? 0 : 1; };
        const QString path = pictures + QLatin1Char('/') + QString::fromLatin1(k.name);
        ASSERT_TRUE(k.write(path, kWidth, kHeight, pattern)) << k.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Newest first: the order of the table.
        file.setFileTime(now.addSecs(-60 * files.size()), QFileDevice::FileModificationTime);
        files << path;
    }
    // The colours a picture shows at three places: its top quarter, and the left and
    // right of the rest, away from where they meet.
    auto expectColours = [](const QImage& image, const Kind& k, const char* where) {
        ASSERT_FALSE(image.isNull()) << k.name << where;
        const int w = image.width(), h = image.height();
        const struct {
            QPoint at;
            QRgb colour;
        } spots[] = {{{w / 2, h / 8}, k.top}, {{w / 8, h * 7 / 8}, k.left}, {{w * 7 / 8, h * 7 / 8}, k.right}};
        for (const auto& spot : spots) {
            const QColor seen = image.pixelColor(spot.at);
            EXPECT_NEAR(seen.alpha(), qAlpha(spot.colour), 2) << k.name << where;
            EXPECT_NEAR(seen.red(), qRed(spot.colour), 3) << k.name << where;
            EXPECT_NEAR(seen.green(), qGreen(spot.colour), 3) << k.name << where;
            EXPECT_NEAR(seen.blue(), qBlue(spot.colour), 3) << k.name << where;
        }
    };

    const ReaderLimit limit(16);
    Info* page = openInfo();
    ASSERT_TRUE(page);
    StandardErrorCapture terminal;
    // Each of them is inflated whole, a second or more on a busy machine.
    platform::ImagePickerController* picker = openAlbum(page, 180000);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->files(), files) << picker->files().join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < int(std::size(kinds)); ++i) {
        EXPECT_LE(picker->thumbnailAt(i).width(), 200) << kinds[i].name;
        expectColours(picker->thumbnailAt(i), kinds[i], ", tile");
        // The avatar's read: the square of it that the picker hands over is sent.
        const QImage avatar = platform::PictureReader::read(files.at(i), QSize(300, 300)).image;
        EXPECT_EQ(avatar.size(), QSize(400, 300)) << kinds[i].name;
        expectColours(avatar, kinds[i], ", avatar");
    }
    picker->pickFile(files.first());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return standIn().requestCount(QStringLiteral("/api/avatar/upload")) >= 1; }, 60000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_FALSE(page->presentedViewController());
    expectColours(row(page, 0)->avatar()->image(), kinds[0], ", sent");
    EXPECT_EQ(row(page, 0)->avatar()->image().size(), QSize(300, 300));
    const QString printed = terminal.text();
    EXPECT_FALSE(printed.contains(QLatin1String("libpng"))) << printed.toStdString();
    EXPECT_FALSE(printed.contains(QLatin1String("allocation limit"))) << printed.toStdString();
}

// An album with no picture shows the kit's empty view below the bar, saying so; its
// reload button, which looks enabled on the album's light sheet, walks the folders
// again, and a picture put there meanwhile shows in its place.
TEST_F(KPProfileInfoViewControllerTest, AnEmptyAlbumSaysSoAndItsReloadFindsPicturesAddedSince)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    platform::ImagePickerController* picker = openAlbum(page);
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->files().isEmpty());
    auto* empty = qobject_cast<KPStatusView*>(picker->emptyLibraryView());
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->superview(), picker->view());
    EXPECT_FALSE(empty->isHidden());
    EXPECT_EQ(empty->frame().top(), 64);
    EXPECT_EQ(empty->frame().bottom(), picker->view()->bounds().bottom());
    EXPECT_EQ(empty->labTitle()->text(), QString::fromUtf8(KPImagePickerDelegate::kEmptyAlbumText));
    // Its reload button reads as an enabled one on the light sheet: the sheet's blue
    // in its title and border, and the sheet seen through its face, not the dark fill
    // the kit's button has on dark pages.
    platform::Button* reload = empty->reloadButton();
    EXPECT_EQ(reload->currentTitleColor(), QColor(0, 122, 255));
    const QImage face = reload->renderToImage(1);
    const QColor border = face.pixelColor(0, face.height() / 2);
    EXPECT_GT(border.blue(), 150);
    EXPECT_LT(border.red(), 80);
    EXPECT_LT(face.pixelColor(6, face.height() / 2).alpha(), 20);

    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(QColor(40, 160, 90));
    const QString added =
        putPicture(testsupport::picturesFolder() + QStringLiteral("/added.png"), picture, QDateTime::currentDateTime());
    empty->reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_FALSE(picker->emptyLibraryView());
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->isLibraryRead(); }, 15000));
    EXPECT_EQ(picker->files(), QStringList{added});
    EXPECT_FALSE(picker->emptyLibraryView());
    EXPECT_EQ(picker->thumbnailAt(0).pixelColor(10, 10), QColor(40, 160, 90));
}

// A slow picture holds up only its own tile: every file has its tile at once, newest
// first, and the small photos after it are read while it is still being read. Closing
// the album stops that read, within a second. The slow one has as many pixels as the
// largest sensors' (the most the client reads), in the longest strings a GIF's codes
// hold: a second or more of work in 70 KB.
TEST_F(KPProfileInfoViewControllerTest, ASlowPictureHoldsUpOnlyItsOwnTileAndClosingTheAlbumStopsIt)
{
    const QString pictures = testsupport::picturesFolder();
    ASSERT_TRUE(QDir().mkpath(pictures));
    const QDateTime now = QDateTime::currentDateTime();
    const QString slow = pictures + QStringLiteral("/crafted.gif");
    {
        QFile file(slow);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::longestStringsGif(16320, 12240));
        file.setFileTime(now, QFileDevice::FileModificationTime);
    }
    QStringList files{slow};
    for (int i = 1; i <= 5; ++i) {
        QImage photo(80, 60, QImage::Format_RGB32);
        photo.fill(QColor(40 * i, 160, 90));
        files << putPicture(pictures + QStringLiteral("/photo%1.png").arg(i), photo, now.addSecs(-60 * i));
    }
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->selectedPhotoWithCell(nullptr);
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("手机相册")));
    platform::ImagePickerController* picker = page->imagePicker()->imagePicker();
    ASSERT_TRUE(picker);
    auto smallOnesRead = [&] {
        for (int i = 1; i < int(picker->files().size()); ++i)
            if (picker->thumbnailAt(i).isNull())
                return false;
        return picker->files().size() == files.size();
    };
    ASSERT_TRUE(testsupport::waitUntil(smallOnesRead, 20000));
    EXPECT_EQ(picker->files(), files);
    EXPECT_TRUE(picker->thumbnailAt(0).isNull()) << "the slow one is still being read";
    EXPECT_FALSE(picker->isLibraryRead());
    EXPECT_EQ(picker->thumbnailAt(3).pixelColor(10, 10), QColor(120, 160, 90));

    platform::PictureReads& reads = platform::PictureReads::shared();
    const int stoppedBefore = reads.readsStopped();
    QElapsedTimer closing;
    closing.start();
    picker->cancel();
    platform::TestDriver::settle();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reads.readsRunning() == 0; }, 10000));
    EXPECT_LT(closing.elapsed(), 1000);
    EXPECT_EQ(reads.readsStopped(), stoppedBefore + 1) << "the slow one was stopped, not read to its end";
}

// Whether the kit's loading view shows on a view (not a tip).
bool isLoadingOn(platform::View* view)
{
    platform::Clock::advance(0);
    for (platform::ProgressHUD* hud : platform::ProgressHUD::allHUDsForView(view)) {
        if (hud->mode() == platform::ProgressHUD::Mode::Indeterminate && hud->isShown())
            return true;
    }
    return false;
}

// A tap on a picture shows the kit's loading view on the album at once, and it stays
// until the picture is sent (the page's own 上传中... takes over with the album gone)
// or the reason shows in its place. A second tap meanwhile picks nothing: the avatar
// is the first picture, sent once.
TEST_F(KPProfileInfoViewControllerTest, ATappedPictureShowsTheLoadingViewUntilItIsSentOrRefused)
{
    const QString pictures = testsupport::picturesFolder();
    const QDateTime now = QDateTime::currentDateTime();
    QImage photo(2400, 1800, QImage::Format_RGB32);
    photo.fill(QColor(200, 60, 40));
    const QString big = putPicture(pictures + QStringLiteral("/big.jpg"), photo, now.addSecs(-60), "JPG",
                                   QImageIOHandler::TransformationNone, true);
    QImage small(80, 60, QImage::Format_RGB32);
    small.fill(QColor(30, 90, 200));
    const QString other = putPicture(pictures + QStringLiteral("/other.png"), small, now.addSecs(-120));
    // A progressive frame claiming 13000 x 13000: too big.
    const QString claimed = pictures + QStringLiteral("/claimed.jpg");
    {
        QFile copy(big);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        QByteArray bytes = copy.readAll();
        const qsizetype frame = bytes.indexOf("\xff\xc2");
        ASSERT_GT(frame, 0);
        for (int at : {5, 7})
            bytes[frame + at] = char(0x32), bytes[frame + at + 1] = char(0xc8);
        QFile file(claimed);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.setFileTime(now, QFileDevice::FileModificationTime);
    }
    Info* page = openInfo();
    ASSERT_TRUE(page);
    platform::ImagePickerController* picker = openAlbum(page);
    ASSERT_TRUE(picker);
    ASSERT_EQ(picker->files(), (QStringList{claimed, big, other}));

    ASSERT_TRUE(platform::TestDriver::tap(picker->tileAt(0)));
    EXPECT_TRUE(isLoadingOn(picker->view())) << "the tap is answered at once";
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return overlayText(picker->view()) == QStringLiteral("图片过大，请选择其他图片"); }));
    EXPECT_FALSE(isLoadingOn(picker->view()));
    EXPECT_FALSE(picker->isReadingPicked());
    platform::Clock::advance(3000);

    ASSERT_TRUE(platform::TestDriver::tap(picker->tileAt(1)));
    EXPECT_TRUE(isLoadingOn(picker->view()));
    EXPECT_TRUE(picker->isReadingPicked());
    ASSERT_TRUE(platform::TestDriver::tap(picker->tileAt(2)));
    EXPECT_TRUE(isLoadingOn(picker->view()));
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/avatar/upload")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_FALSE(page->presentedViewController());
    testsupport::spin(200);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/avatar/upload")), 1);
    const QColor sent = row(page, 0)->avatar()->image().pixelColor(150, 150);
    EXPECT_NEAR(sent.red(), 200, 6);
    EXPECT_NEAR(sent.blue(), 40, 6);
}

// Once a picture is picked or the album closed, the picker no longer calls the page's
// helper: it may go before the picker's read of the folders ends, as when the client
// quits while the album slides away.
TEST_F(KPProfileInfoViewControllerTest, AClosedAlbumCallsNoHelperThatHasGone)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    auto* helper = new KPImagePickerDelegate();
    ASSERT_TRUE(helper->presentFromController(page, 0));
    QPointer<platform::ImagePickerController> picker = helper->imagePicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker && picker->isLibraryRead(); }, 15000));
    ASSERT_TRUE(picker->emptyLibraryView());
    picker->cancel();
    EXPECT_EQ(picker->delegate(), nullptr);
    delete helper;
    // The empty album read again on the closing picker finds nobody to ask for its view.
    ASSERT_TRUE(picker);
    picker->reloadLibrary();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !picker || picker->isLibraryRead(); }, 15000));
    if (picker) {
        EXPECT_FALSE(picker->emptyLibraryView());
    }
}

TEST_F(KPProfileInfoViewControllerTest, AccountGoesToThePasteboardOnlyOnCopy)
{
    platform::Pasteboard::setString(QStringLiteral("before"));
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 1));
    ASSERT_TRUE(page->copyMenu());
    EXPECT_EQ(platform::Pasteboard::string(), QStringLiteral("before"));
    ASSERT_TRUE(platform::TestDriver::tap(page->copyMenu()));
    EXPECT_EQ(platform::Pasteboard::string(), storetest::kBuyer);
    EXPECT_EQ(tipOf(page), QStringLiteral("复制成功"));
}

TEST_F(KPProfileInfoViewControllerTest, NicknameRowOpensTheEditorWithTheName)
{
    KPUser::shareInstance().userInfo()->nickname = QStringLiteral("小王");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 2));
    auto* editor = top<KPChangeViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("昵称"));
    EXPECT_EQ(editor->changeValue(), QStringLiteral("小王"));
}

TEST_F(KPProfileInfoViewControllerTest, LogOutReturnsToTheProfileSignedOut)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->actionLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !KPUser::shareInstance().isLogin(); }, 8000));
    auto* profile = top<KPProfileViewController>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("未登录"));
    EXPECT_EQ(storedRecord()->authToken, QString());
}

TEST_F(KPProfileInfoViewControllerTest, RefusedLogOutStaysWithNoOverlay)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    fault(QStringLiteral("user/logout"), 500, QStringLiteral("退出太频繁"));
    page->actionLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(page).isEmpty(); }, 8000));
    EXPECT_EQ(tipOf(page), QStringLiteral("退出太频繁"));
    EXPECT_FALSE(isLoading(page));
    EXPECT_TRUE(KPUser::shareInstance().isLogin());
    EXPECT_EQ(top<Info>(), page);
}

struct ReviewLogOut {
    bool restored;
    const char* storePassport;  // nullptr: none in the keychain
    int rightsRequests;
};

class KPProfileInfoReviewLogOutTest : public KPProfileInfoViewControllerTest,
                                      public ::testing::WithParamInterface<ReviewLogOut> {};

TEST_P(KPProfileInfoReviewLogOutTest, ReturnsToTheProfileAfterTheDevicesRights)
{
    const ReviewLogOut& c = GetParam();
    KPUser::shareInstance().setIsReviewStage(true);
    KPPurchaseManager_SandBox::setIsRestored(c.restored);
    KPPurchaseManager_SandBox::setIsPurchased(false);
    if (c.storePassport)
        KPPurchaseManager_SandBox::setStorePassport(QLatin1String(c.storePassport));
    else
        KPPurchaseManager_SandBox::deleteStorePassport();
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->actionLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<KPProfileViewController>() != nullptr; }, 8000));
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/sandbox/user/privileges")), c.rightsRequests);
    EXPECT_FALSE(KPUser::shareInstance().isLogin());
}

INSTANTIATE_TEST_SUITE_P(Stages, KPProfileInfoReviewLogOutTest,
                         ::testing::Values(ReviewLogOut{false, "device-1", 0},  // neither flag: the keychain unread
                                           ReviewLogOut{true, nullptr, 0},      // no device passport
                                           ReviewLogOut{true, "device-1", 1}));  // its rights reloaded first

}  // namespace
