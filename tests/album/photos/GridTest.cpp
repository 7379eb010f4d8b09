// The stills grid against the stand-in: every still three to a row under the bars,
// placeholders until the thumbnails come, the browser opened at the tapped still and
// the way back past the grid, the stills read afresh, further pages of a paging
// stills reply, and an album without stills.

#include "tests/album/photos/StillsFixture.h"

#include "album/KPAlbumDetailsView.h"
#include "album/KPGridViewController.h"
#include "album/KPStagephotoCollectionView.h"
#include "album/photos/YqGridCell.h"
#include "service/KPUtility.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"

#include <gtest/gtest.h>

using platform::TestDriver;

namespace {

class GridTest : public stillstest::StillsFixture {
protected:
    KPGridViewController* openGrid(KPAlbumViewController* album)
    {
        album->detailsView()->stagephotoView()->moreBtn()->sendActionsForControlEvents(
            platform::ControlEventTouchUpInside);
        TestDriver::layoutAll();
        return qobject_cast<KPGridViewController*>(m_navigation->topViewController());
    }
    static YqGridCell* cellAt(KPGridViewController* grid, int row)
    {
        return qobject_cast<YqGridCell*>(grid->collectionView()->cellForItemAtIndexPath(platform::IndexPath(row, 0)));
    }
    static int items(KPGridViewController* grid)
    {
        return grid->numberOfItemsInSection(grid->collectionView(), 0);
    }
};

TEST_F(GridTest, EveryStillShowsThreeToARowWithPlaceholdersUntilItsThumbnailComes)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    KPGridViewController* grid = openGrid(album);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->title(), QStringLiteral("剧照"));
    EXPECT_EQ(items(grid), 25);

    // 3 x 96 + 2 x 7 = 302 points between 9-point sides; rows 8 apart, 11 below the bars.
    const QPointF origins[] = {{9, 75}, {112, 75}, {215, 75}, {9, 179}};
    for (int row = 0; row < 4; ++row) {
        YqGridCell* cell = cellAt(grid, row);
        ASSERT_NE(cell, nullptr) << row;
        EXPECT_EQ(cell->convertRectToView(cell->bounds(), nullptr), QRectF(origins[row], QSizeF(96, 96))) << row;
        EXPECT_EQ(cell->index(), quint64(row));
    }
    const QImage placeholder = KPUtility::imageWithName(QString::fromLatin1(KPGridViewController::kPlaceholder));
    ASSERT_FALSE(placeholder.isNull());
    EXPECT_EQ(cellAt(grid, 0)->imageView()->image(), placeholder);
    ASSERT_TRUE(testsupport::waitUntil([&] { return cellAt(grid, 0)->imageView()->image().size() == QSize(350, 350); }));

    // Touched, a thumbnail dims; let go, it is bright again.
    YqGridCell* cell = cellAt(grid, 1);
    const QPointF middle = cell->convertPointToView(cell->bounds().center(), nullptr);
    TestDriver::press(m_window, middle);
    EXPECT_DOUBLE_EQ(cell->imageView()->alpha(), 0.6);
    TestDriver::move(m_window, middle + QPointF(0, 200));
    TestDriver::release(m_window, middle + QPointF(0, 200));
    EXPECT_DOUBLE_EQ(cell->imageView()->alpha(), 1.0);
}

TEST_F(GridTest, ATapOpensTheBrowserThereAndItsDetailsButtonGoesBackPastTheGrid)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    KPGridViewController* grid = openGrid(album);
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(TestDriver::tap(cellAt(grid, 4)));
    YqPhotoBrowser* browser = shownBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->currentIndex(), 4u);
    EXPECT_EQ(browser->title(), QStringLiteral("5/12"));

    // The browser's own back button leaves the grid on screen.
    browser->doneButtonPressed();
    EXPECT_EQ(shownBrowser(), nullptr);
    EXPECT_EQ(m_navigation->topViewController(), grid);

    ASSERT_TRUE(TestDriver::tap(cellAt(grid, 0)));
    browser = shownBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 0));
    YqCaptionView* caption = browser->pageDisplayedAtIndex(0)->captionView();
    ASSERT_TRUE(TestDriver::tap(caption->actionBtn()));
    TestDriver::settle();
    EXPECT_EQ(shownBrowser(), nullptr);
    EXPECT_EQ(m_navigation->topViewController(), album);

    // Opened from the album page, the same button only closes the browser.
    album->control()->displayPhotoToIndex(0);
    browser = shownBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(waitForPicture(browser, 0));
    ASSERT_TRUE(TestDriver::tap(browser->pageDisplayedAtIndex(0)->captionView()->actionBtn()));
    EXPECT_EQ(shownBrowser(), nullptr);
    EXPECT_EQ(m_navigation->topViewController(), album);
}

TEST_F(GridTest, TheGridReadsTheStillsAsTheyAreNow)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1031"));
    ASSERT_NE(album, nullptr);
    KPGridViewController* grid = openGrid(album);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(items(grid), 12);
    // A new stills reply replaces the album page's list: the grid shows it, never nothing.
    serveStills(QStringLiteral("1031"),
                QJsonArray{still(pictureUrl(QStringLiteral("still-1031-7"), 640, 1136),
                                 pictureUrl(QStringLiteral("still-1031-7"), 350, 350), QStringLiteral("新")),
                           still(pictureUrl(QStringLiteral("still-1031-8"), 640, 1136), QStringLiteral("ftp://x/y.jpg"),
                                 QStringLiteral("新"))});
    m_sections.value(album)->remove(QStringLiteral("stills"));
    album->control()->queryData();
    ASSERT_TRUE(waitForSections(album, {QStringLiteral("stills")}));
    EXPECT_EQ(items(grid), 2);
    grid->collectionView()->reloadData();
    TestDriver::layoutAll();
    ASSERT_NE(cellAt(grid, 1), nullptr);
    EXPECT_EQ(cellAt(grid, 1)->photo(), album->control()->photoBrowsing()->thumbs().at(1));
    // A thumbnail that is no web address keeps its placeholder.
    testsupport::spin(200);
    EXPECT_EQ(cellAt(grid, 1)->imageView()->image(),
              KPUtility::imageWithName(QString::fromLatin1(KPGridViewController::kPlaceholder)));
}

TEST_F(GridTest, PagesOfAPagingStillsReplyFollowAsTheGridNearsItsEnd)
{
    control(QStringLiteral("album/stills"), {{QStringLiteral("page_size"), 10}});
    KPAlbumViewController* album = openStills(QStringLiteral("1001"));
    ASSERT_NE(album, nullptr);
    ASSERT_EQ(album->control()->photos().size(), 10);
    KPGridViewController* grid = openGrid(album);
    ASSERT_NE(grid, nullptr);
    // Ten stills do not fill the screen: the next page comes at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return items(grid) == 20; }));
    platform::CollectionView* list = grid->collectionView();
    list->setContentOffset(list->maximumContentOffset());
    ASSERT_TRUE(testsupport::waitUntil([&] { return items(grid) == 25; }));
    list->setContentOffset(list->maximumContentOffset());
    testsupport::spin(200);
    const QString path = QStringLiteral("/v3/album/1001/stagephoto_list/");
    EXPECT_EQ(standIn().requestCount(path), 3);
    EXPECT_EQ(items(grid), 25);

    // The browser opened from the grid pages through all of them.
    list->setContentOffset(list->minimumContentOffset());
    TestDriver::layoutAll();
    ASSERT_TRUE(TestDriver::tap(cellAt(grid, 1)));
    ASSERT_NE(shownBrowser(), nullptr);
    EXPECT_EQ(shownBrowser()->title(), QStringLiteral("2/25"));
}

TEST_F(GridTest, AnAlbumWithoutStillsGivesAnEmptyGrid)
{
    KPAlbumViewController* album = openStills(QStringLiteral("1005"));
    ASSERT_NE(album, nullptr);
    album->control()->tapMoreAction();
    TestDriver::layoutAll();
    auto* grid = qobject_cast<KPGridViewController*>(m_navigation->topViewController());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(items(grid), 0);
    EXPECT_TRUE(grid->collectionView()->visibleCells().isEmpty());
}

}  // namespace
