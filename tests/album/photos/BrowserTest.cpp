// The photo browser as the album page shows it, against the stand-in: it opens at the
// tapped still and pages with its captions, keeping three pictures; its controls fade
// and come back; it zooms; it shows loading and failed stills; it saves on a long
// press; its back button always leaves and only its own photos leave memory. Options
// and edges with photos of a small source of their own.

#include "tests/album/photos/StillsFixture.h"

#include "album/KPAlbumScrollView.h"
#include "album/KPStagephotoCollectionViewCell.h"
#include "album/photos/YqCaptionView.h"
#include "album/photos/YqPhotoBrowser.h"
#include "album/photos/YqZoomingScrollView.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/ImageDownloader.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/Application.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/CircularProgressView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using platform::TestDriver;
using namespace platform::photos;

namespace {

class BrowserTest : public stillstest::StillsFixture {
protected:
    // Asks the album's control for the still directly, with no tap, and lays out so that the first
    // page exists on return. The result comes from shownBrowser(), and callers check it for null
    // before use.
    YqPhotoBrowser* openBrowser(KPAlbumViewController* album, qint64 index)
    {
        album->control()->displayPhotoToIndex(index);
        TestDriver::layoutAll();
        return shownBrowser();
    }
    // Goes through the navigation controller without a null check, so it may be called only while
    // the browser is in one.
    static platform::NavigationBar* barOf(YqPhotoBrowser* browser)
    {
        return browser->navigationController()->navigationBar();
    }
    // The list holds shared pointers, so a test that keeps a copy can still look at the photos,
    // and at whether their pictures were released, after the browser has gone.
    static QList<std::shared_ptr<YqPhoto>> photosOf(KPAlbumViewController* album)
    {
        return album->control()->photoBrowsing()->photos();
    }
    // Looked up anew on each call, because the HUD appears and disappears during a save; the
    // result can be null.
    static platform::ProgressHUD* hudOf(YqPhotoBrowser* browser)
    {
        return platform::ProgressHUD::HUDForView(browser->view());
    }
};

// A source of photos made here, for the options the album page never sets.
class Source : public QObject, public YqPhotoBrowserDelegate {
public:
    // Photos are made from ready pictures, so nothing is downloaded. The hue steps by 30 and wraps
    // at 360: photo 5 gets 150, and a photo 12 would start again at 0.
    explicit Source(int count, bool thumbs = false, bool titles = false) : m_thumbs(thumbs), m_titles(titles)
    {
        for (int i = 0; i < count; ++i) {
            QImage image(640, 1136, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 30 % 360, 120, 160));
            photos.append(YqPhoto::photoWithImage(image));
        }
    }
    quint64 numberOfPhotosInPhotoBrowser(YqPhotoBrowser*) override { return quint64(photos.size()); }
    // An index past the end gives a null photo instead of reading beyond the list.
    std::shared_ptr<YqPhoto> photoBrowser_photoAtIndex(YqPhotoBrowser*, quint64 index) override
    {
        return index < quint64(photos.size()) ? photos.at(qsizetype(index)) : nullptr;
    }
    // An empty optional means that the source offers no thumbnails, which is a different answer
    // from a null photo for one index.
    std::optional<std::shared_ptr<YqPhoto>> photoBrowser_thumbPhotoAtIndex(YqPhotoBrowser* browser,
                                                                          quint64 index) override
    {
        if (!m_thumbs)
            return std::nullopt;
        return photoBrowser_photoAtIndex(browser, index);
    }
    // The title uses the index as it comes, counted from zero, so the third photo is "photo 2".
    // Without titles the browser falls back to its own "3/5" form.
    std::optional<QString> photoBrowser_titleForPhotoAtIndex(YqPhotoBrowser*, quint64 index) override
    {
        if (!m_titles)
            return std::nullopt;
        return QStringLiteral("photo %1").arg(index);
    }
    QList<std::shared_ptr<YqPhoto>> photos;

private:
    bool m_thumbs;
    bool m_titles;
};

TEST_F(BrowserTest, ItOpensAtTheTappedStillAndPagesWithCaptionsKeepingThreePictures)
{
    // Cleared first, so that a page-begin entry found below was recorded during this test.
    platform::Analytics::shared().clear();
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    YqPhotoBrowser* browser = openBrowser(album, 2);
    ASSERT_NE(browser, nullptr);
    // Index 2 of twelve stills reads 3/12, in the browser's title and in the bar's own label
    // alike.
    EXPECT_EQ(browser->title(), QStringLiteral("3/12"));
    EXPECT_EQ(barOf(browser)->titleLabel()->text(), QStringLiteral("3/12"));
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin)
                    .contains(QLatin1String(YqPhotoBrowser::kPageName)));
    ASSERT_TRUE(waitForPicture(browser, 2));
    // At rest a single page is on screen; the neighbours are loaded as pictures, not shown as
    // pages.
    ASSERT_EQ(browser->visiblePages().size(), 1);

    YqCaptionView* caption = browser->pageDisplayedAtIndex(2)->captionView();
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(TestDriver::isShown(caption));
    // The caption's title is the film's name, the same for the stills compared here, while its
    // content line belongs to the single still.
    EXPECT_EQ(caption->titleLabel()->text(), album->control()->albumModel()->name);
    EXPECT_EQ(caption->contentLabel()->text(), photosOf(album).at(2)->caption());
    EXPECT_FALSE(caption->contentLabel()->text().trimmed().isEmpty());

    // The neighbours load once the page on screen has its picture.
    const auto photos = photosOf(album);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return !photos.at(1)->underlyingImage().isNull() && !photos.at(3)->underlyingImage().isNull(); }));
    // Index 4 is two pages ahead of the one on screen, so it must not have been loaded yet.
    EXPECT_TRUE(photos.at(4)->underlyingImage().isNull());

    // A swipe to the left turns to the next still; the drag hides the controls at once.
    TestDriver::drag(m_window, QPointF(270, 300), QPointF(40, 300), 10, 0.15);
    // Read before settling: the bar is already gone when the finger lifts, without waiting for the
    // page to stop.
    EXPECT_DOUBLE_EQ(barOf(browser)->alpha(), 0);
    TestDriver::settle();
    EXPECT_EQ(browser->currentIndex(), 3u);
    EXPECT_EQ(browser->title(), QStringLiteral("4/12"));
    ASSERT_TRUE(waitForPicture(browser, 3));
    // With index 3 on screen the kept pictures move along to 2, 3 and 4, so 4 is loaded now and 1
    // is released.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !photos.at(4)->underlyingImage().isNull(); }));
    // Two pages back is let go.
    EXPECT_TRUE(photos.at(1)->underlyingImage().isNull());
    EXPECT_FALSE(photos.at(2)->underlyingImage().isNull());

    // The fifth still has no introduction: its line is blank, the bar is there.
    browser->jumpToPageAtIndex(4, false);
    ASSERT_TRUE(waitForPicture(browser, 4));
    EXPECT_EQ(browser->pageDisplayedAtIndex(4)->captionView()->contentLabel()->text(), QStringLiteral(" "));
}

TEST_F(BrowserTest, TheControlsFadeAfterFiveSecondsAndASingleTapBringsThemBack)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    YqPhotoBrowser* browser = openBrowser(album, 0);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 0));
    YqZoomingScrollView* page = browser->pageDisplayedAtIndex(0);
    YqCaptionView* caption = page->captionView();
    // Bar, caption, the browser's own flag and the status bar must agree. The check for hidden is
    // written out in the same way rather than negated, so a state in which only some of the four
    // have changed satisfies neither.
    auto shown = [&] {
        return barOf(browser)->alpha() == 1 && caption->alpha() == 1 && !browser->areControlsHidden() &&
               !platform::Application::shared().isStatusBarHidden();
    };
    auto hidden = [&] {
        return barOf(browser)->alpha() == 0 && caption->alpha() == 0 && browser->areControlsHidden() &&
               platform::Application::shared().isStatusBarHidden();
    };
    EXPECT_TRUE(shown());
    // At 4900 ms the controls are still up, and 200 ms later, at 5100, the five seconds are over.
    platform::Clock::advance(4900);
    EXPECT_TRUE(shown());
    platform::Clock::advance(200);
    EXPECT_TRUE(hidden());

    // A single tap toggles them 0.2 s later.
    ASSERT_TRUE(TestDriver::tap(page));
    // At 150 ms the tap has not acted yet, since a second tap could still make it a double tap. At
    // 250 ms the wait is over and the controls are back.
    platform::Clock::advance(150);
    EXPECT_TRUE(hidden());
    platform::Clock::advance(100);
    EXPECT_TRUE(shown());

    // A double tap within that time zooms and leaves them as they are.
    ASSERT_TRUE(TestDriver::doubleTap(page));
    // Twice the single tap's wait, so a toggle wrongly left pending by the double tap would have
    // happened by now.
    platform::Clock::advance(400);
    EXPECT_TRUE(shown());
    EXPECT_DOUBLE_EQ(page->zoomScale(), 0.875);
    ASSERT_TRUE(TestDriver::doubleTap(page));
    platform::Clock::advance(400);
    // The second double tap undoes the first and returns to the scale the page had at the start.
    EXPECT_DOUBLE_EQ(page->zoomScale(), 0.5);

    // Two fingers zoom the page, even from the filled start.
    ASSERT_TRUE(TestDriver::pinch(page, page->bounds().center(), 100, 250));
    TestDriver::settle();
    // The fingers move from 100 to 250 apart, a factor of 2.5, and 0.5 × 2.5 = 1.25. The
    // comparison allows for rounding along the steps of the pinch.
    EXPECT_NEAR(page->zoomScale(), 1.25, 1e-9);
    EXPECT_TRUE(page->isScrollEnabled());
}

// A tap while the stills still glide after a swipe stops them; they come to rest on a
// whole still, and the middle and the back button act as ever.
TEST_F(BrowserTest, ATapThatStopsTheGlideLeavesAWholeStillAndTheControlsAnswering)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    YqPhotoBrowser* browser = openBrowser(album, 2);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 2));
    platform::ScrollView* paging = browser->pagingScrollView();
    const double page = paging->bounds().width();
    // A short, quick drag of 130 points that leaves the pages moving when it ends.
    TestDriver::drag(m_window, QPointF(250, 300), QPointF(120, 300), 5, 0.1);
    // If the pages had already stopped, the tap below would be an ordinary one and the test would
    // show nothing.
    ASSERT_TRUE(paging->isDecelerating());
    platform::Clock::advance(60);
    TestDriver::tapWindow(m_window, QPointF(160, 300));
    TestDriver::settle();
    const double offset = paging->contentOffset().x();
    // The offset must equal its nearest multiple of the page width. A stop at two and a half
    // widths would round to three and fail. Which still the pages come to rest on is left open, so
    // the index and title are derived from the offset.
    EXPECT_DOUBLE_EQ(offset, page * std::round(offset / page));
    EXPECT_EQ(browser->currentIndex(), quint64(std::round(offset / page)));
    EXPECT_EQ(browser->title(), QStringLiteral("%1/12").arg(browser->currentIndex() + 1));

    // Lets a single tap that is still waiting take effect before the state is read, and keeps the
    // next tap from pairing with it as a double tap.
    platform::Clock::advance(1000);
    // The tap that stopped the glide may have left the controls either way, so the test checks
    // that the next tap flips them, not that it reaches a certain state.
    const bool hidden = browser->areControlsHidden();
    TestDriver::tapWindow(m_window, QPointF(160, 300));
    platform::Clock::advance(300);
    EXPECT_NE(browser->areControlsHidden(), hidden);
    // The back button needs the bar. If the tap above hid it, one more tap brings it back, again
    // after a pause that keeps the two from becoming a double tap.
    if (browser->areControlsHidden()) {
        platform::Clock::advance(1000);
        TestDriver::tapWindow(m_window, QPointF(160, 300));
        platform::Clock::advance(300);
    }
    ASSERT_FALSE(browser->areControlsHidden());
    ASSERT_TRUE(TestDriver::tap(browser->navigationItem()->leftBarButtonItem()->customView()));
    EXPECT_EQ(m_navigation->presentedViewController(), nullptr);
}

TEST_F(BrowserTest, AStillShowsItsLoadingAndAFailedOneTheFailurePicture)
{
    const QString albumId = QStringLiteral("1003");
    // One still that arrives slowly in pieces, followed by three that cannot end in a picture,
    // each for a different reason. Their order matters, because the loop below visits indexes 1 to
    // 3 as the failing ones.
    serveStills(albumId, QJsonArray{
                             still(pictureUrl(QStringLiteral("still-1003-1"), 640, 1136, QStringLiteral("delay=250&chunk=400")),
                                   pictureUrl(QStringLiteral("still-1003-1"), 350, 350), QStringLiteral("慢")),
                             still(pictureUrl(QStringLiteral("still-1003-2"), 640, 1136, QStringLiteral("broken=1")),
                                   QString(), QStringLiteral("坏")),
                             still(QStringLiteral("file:///etc/hostname"), QString(), QJsonValue::Null),
                             still(QString(), QString(), QJsonValue::Null),
                         });
    KPAlbumViewController* album = openStills(albumId);
    ASSERT_NE(album, nullptr);
    // Entries without a usable picture still count as stills, so the total in the title stays
    // four.
    ASSERT_EQ(album->control()->photos().size(), 4);
    YqPhotoBrowser* browser = openBrowser(album, 0);
    ASSERT_NE(browser, nullptr);
    YqZoomingScrollView* page = browser->pageDisplayedAtIndex(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(TestDriver::isShown(page->loadingIndicator()));
    // The delayed, chunked answer leaves time to catch the progress between its ends: more than
    // nothing here, and less than one in the next check.
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->loadingIndicator()->progress() > 0; }));
    EXPECT_LT(page->loadingIndicator()->progress(), 1);
    ASSERT_TRUE(waitForPicture(browser, 0));
    EXPECT_TRUE(page->loadingIndicator()->isHidden());

    for (quint64 index : {1u, 2u, 3u}) {
        browser->jumpToPageAtIndex(index, false);
        YqZoomingScrollView* failed = browser->pageDisplayedAtIndex(index);
        ASSERT_NE(failed, nullptr) << index;
        // Waited for rather than checked at once, since a still may fail only after its answer has
        // come back.
        ASSERT_TRUE(testsupport::waitUntil([&] { return failed->isShowingFailure(); })) << index;
        EXPECT_TRUE(failed->loadingIndicator()->isHidden());
        // The failure picture is a view of its own; the still's image view stays empty.
        EXPECT_TRUE(failed->photoImageView()->image().isNull());
        // Both centres are rounded to whole points, so a half-point difference from an odd size
        // does not count as off centre.
        EXPECT_EQ(failed->failureView()->frame().center().toPoint(), failed->bounds().center().toPoint());
        EXPECT_EQ(browser->title(), QStringLiteral("%1/4").arg(index + 1));
    }
}

TEST_F(BrowserTest, ALongPressSavesTheStillOrSaysWhyNot)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    YqPhotoBrowser* browser = openBrowser(album, 0);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 0));
    YqZoomingScrollView* page = browser->pageDisplayedAtIndex(0);

    // Why a failed save failed: access refused (the settings are the way out) or the
    // disk write (the album's folder cannot be made).
    enum class Failure { None, Refused, Write };
    // Each case sets the photo access, the answer to a request for it, and the failure to expect.
    // The denied case answers yes and still ends refused, because the answer counts only while
    // access is undetermined.
    const struct {
        AuthorizationStatus status;
        bool answer;
        Failure failure;
    } cases[] = {
        {AuthorizationStatus::Authorized, true, Failure::None},
        {AuthorizationStatus::Denied, true, Failure::Refused},
        {AuthorizationStatus::NotDetermined, true, Failure::None},
        {AuthorizationStatus::NotDetermined, false, Failure::Refused},
        {AuthorizationStatus::Authorized, true, Failure::Write},
    };
    // Pictures saved so far. It grows in the cases that succeed, and a failed case must leave the
    // album's count equal to it.
    int files = 0;
    for (const auto& c : cases) {
        // Both values are set again in each round because they outlast the save; the undetermined
        // state in particular would otherwise depend on the case before it.
        PhotoAlbum::setAuthorizationStatus(c.status);
        PhotoAlbum::setAnswerToAccessRequest(c.answer);
        // A file where the album's folder belongs: nothing can be written there.
        const QString blocker = PhotoAlbum::folder() + QStringLiteral(".moved");
        if (c.failure == Failure::Write) {
            // The folder is moved aside with its pictures rather than deleted, so that it can be
            // put back and the count checked.
            ASSERT_TRUE(QDir(PhotoAlbum::folder()).rename(PhotoAlbum::folder(), blocker));
            QFile file(PhotoAlbum::folder());
            // Opening the file for writing creates it, and it closes at the end of this block,
            // before the save is tried.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const bool saved = c.failure == Failure::None;
        // Held long, the press still offers one sheet.
        TestDriver::longPress(page, 2.0);
        ASSERT_EQ(platform::ActionSheet::visibleSheets().size(), 1);
        platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
        ASSERT_EQ(sheet->buttonTitles(), (QStringList{QStringLiteral("保存图片"), QStringLiteral("取消")}));
        sheet->tapButtonAtIndex(0);
        // The HUD must be up as soon as the button is tapped, before the save itself runs, and the
        // bar takes no taps meanwhile, so the browser cannot be left through it in the middle of a
        // save.
        ASSERT_NE(hudOf(browser), nullptr);
        EXPECT_EQ(hudOf(browser)->labelText(), QStringLiteral("保存中…"));
        EXPECT_FALSE(barOf(browser)->isUserInteractionEnabled());
        // Runs the work that is already due without moving the clock on, so the timing of the
        // message below still starts from here.
        platform::Clock::runDue();
        if (saved) {
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return hudOf(browser)->labelText() == QStringLiteral("已保存到系统相册"); }));
            EXPECT_EQ(hudOf(browser)->mode(), platform::ProgressHUD::Mode::CustomView);
            // The album must hold exactly one picture more than before, so a long hold that saved
            // twice would fail here.
            EXPECT_EQ(PhotoAlbum::pictures().size(), ++files);
            platform::Clock::advance(1400);
            // The message is still up 1400 ms after the save and gone at 1600.
            EXPECT_TRUE(hudOf(browser) && hudOf(browser)->isShown());
            platform::Clock::advance(200);
            TestDriver::settle();
            // The HUD may have been removed or merely hidden by now; either passes, and the first
            // half keeps a null from being used.
            EXPECT_FALSE(hudOf(browser) && hudOf(browser)->isShown());
        } else {
            ASSERT_TRUE(testsupport::waitUntil([] { return platform::AlertView::topAlert() != nullptr; }));
            platform::AlertView* alert = platform::AlertView::topAlert();
            EXPECT_EQ(alert->title(), QStringLiteral("无法保存"));
            // The two failures need different advice: refused access points to the photo settings
            // and must not speak of the camera, while a failed write asks the user to check the
            // storage space.
            if (c.failure == Failure::Refused) {
                EXPECT_TRUE(alert->message().contains(QStringLiteral("设置-隐私-照片")));
                EXPECT_FALSE(alert->message().contains(QStringLiteral("相机")));
            } else {
                EXPECT_EQ(alert->message(), QStringLiteral("图片保存失败，请检查存储空间后重试。"));
            }
            EXPECT_EQ(alert->buttonTitles(), QStringList{QStringLiteral("好")});
            EXPECT_FALSE(hudOf(browser)->isShown());
            alert->tapButtonAtIndex(0);
            // The blocking file goes first, because the folder cannot take its old name back while
            // something else holds it. This comes before the count, which needs the earlier
            // pictures in place again.
            if (c.failure == Failure::Write) {
                ASSERT_TRUE(QFile::remove(PhotoAlbum::folder()));
                ASSERT_TRUE(QDir(blocker).rename(blocker, PhotoAlbum::folder()));
            }
            EXPECT_EQ(PhotoAlbum::pictures().size(), files);
        }
        // Checked for both outcomes: a failed save has to give the bar back just as a finished one
        // does.
        EXPECT_TRUE(barOf(browser)->isUserInteractionEnabled());
    }

    // A still still loading offers saving, which then does nothing.
    browser->jumpToPageAtIndex(5, false);
    // Clears the pictures held in memory. The page then has to be without a picture when it is
    // pressed, which the assertion below confirms.
    platform::ImageDownloader::shared().imageCache().clearMemory();
    PhotoAlbum::setAuthorizationStatus(AuthorizationStatus::Authorized);
    YqZoomingScrollView* waiting = browser->pageDisplayedAtIndex(5);
    ASSERT_NE(waiting, nullptr);
    // No event has turned since the jump, so its download has not ended.
    ASSERT_TRUE(waiting->photoImageView()->image().isNull());
    TestDriver::longPress(waiting, 0.6);
    ASSERT_NE(platform::ActionSheet::topSheet(), nullptr);
    platform::ActionSheet::topSheet()->tapButtonAtIndex(0);
    platform::Clock::runDue();
    // There is no picture to save, so no HUD may appear; one that did would have nothing to finish
    // it.
    EXPECT_FALSE(hudOf(browser) && hudOf(browser)->isShown());

    // Where the desktop has a Pictures folder the still lands there, named after the film;
    // the stills saved before stay offered beside it.
    ASSERT_TRUE(album->control()->albumModel());
    const QString film = album->control()->albumModel()->name;
    ASSERT_FALSE(film.isEmpty());
    // Made only now, so the saves in the loop above ran without this folder.
    ASSERT_TRUE(QDir().mkpath(testsupport::picturesFolder()));
    browser->jumpToPageAtIndex(0, false);
    ASSERT_TRUE(waitForPicture(browser, 0));
    TestDriver::longPress(browser->pageDisplayedAtIndex(0), 0.6);
    ASSERT_NE(platform::ActionSheet::topSheet(), nullptr);
    platform::ActionSheet::topSheet()->tapButtonAtIndex(0);
    platform::Clock::runDue();
    // Counts across both places: the pictures saved by the loop plus the new one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return PhotoAlbum::pictures().size() == files + 1; }));
    const QStringList inPictures = QDir(testsupport::picturesFolder()).entryList(QDir::Files);
    // The new still alone is in this folder; the earlier ones stay where they were saved and are
    // not moved over.
    ASSERT_EQ(inPictures.size(), 1);
    // The space after the film's name is part of the check, so the name has to stand complete
    // before whatever follows it.
    EXPECT_TRUE(inPictures.first().startsWith(film + QLatin1Char(' '))) << inPictures.first().toStdString();
    EXPECT_TRUE(inPictures.first().endsWith(QLatin1String(".jpg")));
}

TEST_F(BrowserTest, TheBackButtonLeavesAndOnlyTheBrowsersPhotosLeaveMemory)
{
    platform::Analytics::shared().clear();
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    // A picture that belongs to the album page and not to the browser; it is the one that must
    // survive.
    const QUrl background(album->control()->albumModel()->background_image_vertical_640x1136);
    const QString key = platform::ImageDownloader::cacheKeyForURL(background);
    auto& cache = platform::ImageDownloader::shared().imageCache();
    // Waits until the background is in memory before the browser opens. Otherwise its absence at
    // the end could just mean that it had not been loaded yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !cache.imageFromMemoryCacheForKey(key).isNull(); }));

    YqPhotoBrowser* browser = openBrowser(album, 1);
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 1));
    // Taken before leaving, because the browser is gone when the pictures are checked.
    const auto photos = photosOf(album);
    auto* back = browser->navigationItem()->leftBarButtonItem()->customView();
    ASSERT_TRUE(TestDriver::tap(back));
    EXPECT_EQ(m_navigation->presentedViewController(), nullptr);
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageEnd)
                    .contains(QLatin1String(YqPhotoBrowser::kPageName)));
    // Gives the release of the photos, which need not be done when the tap returns, some turns of
    // the event loop.
    testsupport::spin(50);
    EXPECT_TRUE(photos.at(1)->underlyingImage().isNull());
    // The browser may let go of its own stills but must not empty the cache as a whole, or the
    // page behind it would lose its background.
    EXPECT_FALSE(cache.imageFromMemoryCacheForKey(key).isNull());
    EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
}

// The back button takes every tap of its slot, on the glyph or beside it, and 详情>
// every tap on it, whatever the moment: while the browser opens, before the bars fade,
// as they start to and half way. Once they are gone a tap brings them back and the next
// one leaves. Taps go through the window as a click does, the bars fading on the clock.
TEST_F(BrowserTest, TheBackButtonAndDetailsLeaveWhateverTheMomentOfTheBarsFade)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    // Fades now take their real time on the test clock, without which there would be no moment
    // half way through one.
    platform::Testing::setInstantAnimations(false);
    enum class Control { Glyph, BesideIt, Details };
    const struct {
        const char* name;
        qint64 after;  // ms since the browser began to open; the bars fade from 5000 ms for 350 ms
        // Whether the bars are gone by that moment, in which case the first tap brings them back
        // and a second one is needed to leave.
        bool hidden;
    } moments[] = {
        {"while it opens", 100, false},         {"before the bars fade", 4900, false},
        {"as they start to fade", 5010, false}, {"half way through the fade", 5175, false},
        {"once they are gone", 5500, true},
    };
    for (const auto& moment : moments) {
        // Each of the five moments is tried with each of the three targets, and every round opens
        // a browser of its own, which makes fifteen.
        for (Control control : {Control::Glyph, Control::BesideIt, Control::Details}) {
            // Joined into the failure messages, since the same checks run for every pair; the
            // number is the target's place in the enum.
            const std::string name = std::string(moment.name) + " / " + std::to_string(int(control));
            album->control()->displayPhotoToIndex(0);
            TestDriver::layoutAll();
            YqPhotoBrowser* browser = shownBrowser();
            ASSERT_NE(browser, nullptr) << name;
            platform::Clock::advance(moment.after);
            // Drawn still, or gone.
            EXPECT_EQ(barOf(browser)->presentation().alpha < 0.01, moment.hidden) << name;
            // Where a person sees the control now: the caption slides as it fades.
            const auto seen = [&] {
                // Worked out again for each tap, since the second one may find the control
                // somewhere else than the first did.
                platform::View* target =
                    control == Control::Details
                        ? static_cast<platform::View*>(browser->pageDisplayedAtIndex(0)->captionView()->actionBtn())
                        : browser->navigationItem()->leftBarButtonItem()->customView();
                const QPointF centre = target->mapToScene(target->boundingRect().center());
                // Fifteen points to the right of the centre misses the glyph but still lies in the
                // button's slot.
                return control == Control::BesideIt ? centre + QPointF(15, 0) : centre;
            };
            TestDriver::tapWindow(m_window, seen());
            if (moment.hidden) {
                // Longer than the 0.2 s that a single tap waits before it acts, so the controls
                // are coming back, and the next tap is not taken for the second half of a double
                // tap.
                platform::Clock::advance(500);
                // The first tap on hidden controls must not leave, even though it lands where the
                // back button stands.
                EXPECT_EQ(shownBrowser(), browser) << name;
                EXPECT_FALSE(browser->areControlsHidden()) << name;
                TestDriver::tapWindow(m_window, seen());
            }
            platform::Clock::advance(1000);
            // Objects marked for later deletion go only when such events are delivered. Doing it
            // here clears the old browser away before the next round opens another.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_EQ(m_navigation->presentedViewController(), nullptr) << name;
            // Leaving must end on the very album page it started from, visible and in the window,
            // not merely without a browser.
            EXPECT_EQ(page(), album) << name;
            EXPECT_TRUE(album->isVisible()) << name;
            EXPECT_EQ(album->view()->window(), m_window) << name;
            // Reached with a browser still up only if a check above failed; closing it keeps that
            // failure from spreading to the following rounds.
            if (m_navigation->presentedViewController())
                m_navigation->dismissViewController(false);
            platform::Clock::advance(1000);
        }
    }
}

// A still tapped in the album's row as the viewer leaves (its fade all but over, the
// viewer not yet gone) opens the viewer at that still once the old one has gone.
TEST_F(BrowserTest, AStillTappedAsTheViewerLeavesOpensTheViewerAgain)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    const auto seen = [](platform::View* view) { return view->mapToScene(view->boundingRect().center()); };
    // The search promises no order that the test relies on, so the cells are sorted from left to
    // right below; at(0) and at(1) are then the first and second still.
    auto stills = TestDriver::findViews<KPStagephotoCollectionViewCell>(album->view());
    ASSERT_GE(stills.size(), 2);
    std::sort(stills.begin(), stills.end(), [&](auto* a, auto* b) { return seen(a).x() < seen(b).x(); });
    // The stills row brought up from below the page's first screen.
    KPAlbumScrollView* scroll = album->scrollView();
    const QRectF row = stills.first()->convertRectToView(stills.first()->bounds(), scroll);
    // Puts the row 200 points below the top of the scroll view. The lower bound of zero keeps the
    // offset from going negative when the row already stands higher than that.
    scroll->setContentOffset(QPointF(0, std::max(0.0, row.top() - 200)));
    TestDriver::layoutAll();
    // Switched off only after scrolling, so the row is in place at once while the opening and
    // leaving below take their time.
    platform::Testing::setInstantAnimations(false);

    TestDriver::tapWindow(m_window, seen(stills.at(0)));
    platform::Clock::advance(1000);
    // A guarded pointer, because this browser may be destroyed before the comparison near the end;
    // it then reads as null instead of pointing to freed memory.
    QPointer<YqPhotoBrowser> leaving = shownBrowser();
    ASSERT_NE(leaving, nullptr);
    EXPECT_EQ(leaving->currentIndex(), 0u);
    TestDriver::tapWindow(m_window, seen(leaving->navigationItem()->leftBarButtonItem()->customView()));
    platform::Clock::advance(345);
    // Makes sure that the old viewer is still presented when the second still is tapped; otherwise
    // this would be an ordinary opening.
    ASSERT_EQ(shownBrowser(), leaving);
    TestDriver::tapWindow(m_window, seen(stills.at(1)));
    platform::Clock::advance(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    YqPhotoBrowser* browser = shownBrowser();
    ASSERT_NE(browser, nullptr);
    // It has to be a new viewer. Had the old one been kept and moved to the other still, the index
    // check alone would not notice.
    EXPECT_NE(browser, leaving.data());
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(browser->title(), QStringLiteral("2/12"));
    EXPECT_EQ(browser->view()->window(), m_window);
    EXPECT_TRUE(browser->isVisible());
    m_navigation->dismissViewController(false);
    EXPECT_TRUE(album->isVisible());
}

TEST_F(BrowserTest, OptionsAndEdgesOfTheSource)
{
    // Each case gives the source's size, the index asked for, three options, and then the title,
    // the number of visible pages and whether the controls can be hidden. A start of 40 among 12
    // photos is brought back to the last, hence 12/12, and an empty source reads 0/0 whatever the
    // start.
    const struct {
        int count;
        quint64 start;
        bool grid;
        bool always;
        bool titles;
        QString title;
        int tiled;
        bool hidesControls;
    } cases[] = {
        {0, 3, false, false, false, "0/0", 0, false},        // nothing to show: the controls stay
        {1, 0, false, false, true, "1/1", 1, true},          // one photo: its own title is not asked
        {12, 40, false, false, false, "12/12", 1, true},     // past the end: the last one
        {5, 2, true, false, true, "photo 2", 1, true},       // a grid source: the back button still leaves
        {5, 1, false, true, false, "2/5", 1, false},         // always shown
    };
    for (const auto& c : cases) {
        // Made inside the loop, so it must outlast the browser that asks it; the deferred deletion
        // at the end of the round sees to that.
        Source source(c.count, c.grid, c.titles);
        auto* browser = new YqPhotoBrowser(&source);
        // The options and the start index are set before the browser is presented, so they already
        // hold when its first page is laid out.
        browser->setEnableGrid(c.grid);
        browser->setAlwaysShowControls(c.always);
        browser->setCurrentPhotoIndex(c.start);
        m_home->presentViewController(new platform::NavigationController(browser), false);
        TestDriver::layoutAll();
        EXPECT_EQ(browser->title(), c.title) << c.count;
        EXPECT_EQ(browser->visiblePages().size(), c.tiled) << c.count;
        EXPECT_EQ(browser->enableGrid(), c.grid);
        // Asked for directly instead of waiting five seconds. With no photos or with the
        // always-shown option the request has no effect.
        browser->hideControls();
        EXPECT_EQ(browser->areControlsHidden(), c.hidesControls) << c.count;
        browser->doneButtonPressed();
        // Leaving works in all five cases, including the empty source and the grid one, which
        // might otherwise have gone back to a grid.
        EXPECT_EQ(m_home->presentedViewController(), nullptr) << c.count;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(BrowserTest, ABrowserServesOneShowingOnly)
{
    Source source(3);
    auto* browser = new YqPhotoBrowser(&source);
    m_navigation->pushViewController(browser, false);
    // Lays the browser out so that it has really been shown once before it is taken off the stack.
    TestDriver::layoutAll();
    m_navigation->popViewController(false);
    auto* again = new platform::NavigationController();
    // Showing the same browser a second time is refused with an exception while it is being
    // pushed, rather than opening with photos already let go.
    EXPECT_THROW(again->pushViewController(browser, false), YqPhotoBrowserReuseError);
    // After the pop and the refused push, no controller here owns the browser, so the test deletes
    // both itself, the controller first.
    delete again;
    delete browser;
}

}  // namespace
