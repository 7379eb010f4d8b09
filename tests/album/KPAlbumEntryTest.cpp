// The ways into the album page: a poster of the home page's strips, its banner, a
// row of a column list and a series poster of an album page, each opening the page of
// that album, which then loads.

#include "album/KPAlbumCollectionView.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumDetailsView.h"
#include "catalogue/KPBannerView.h"
#include "catalogue/KPColumnListViewController.h"
#include "catalogue/KPCommonColumnTableViewCell.h"
#include "catalogue/KPRecommendFooterView.h"
#include "catalogue/KPRecommendViewController.h"
#include "common/KPCommonCollectionViewCell.h"
#include "common/KPRecommendPosterView.h"
#include "service/KPAFDataSource.h"
#include "tests/album/AlbumPageFixture.h"
#include "ui/KPPulledTableView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/views/Label.h"

#include <gtest/gtest.h>

namespace {

// Two waits are added to the shared page fixture: pump moves the clock while it polls a condition,
// and waitForAlbumPage uses it until the top page holds a record and shows its details. Each test
// finds something to tap, taps it through the test driver, and compares the album that loads with
// the one it meant to open.
class AlbumEntryTest : public albumtest::AlbumPageFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion inside the base SetUp only returns from that function, so without this
        // wrapper the next line would still run on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(AlbumPageFixture::SetUp());
        KPAFDataSource::urlCacheInitialization();
    }
    // Every poll moves the clock 20 on and lays the views out before pred is asked, so timers and
    // frames are up to date when it looks. How far the clock has moved afterwards depends on the
    // number of polls, so a test must not count on it.
    static bool pump(const std::function<bool()>& pred)
    {
        return testsupport::waitUntil([&] {
            platform::Clock::advance(20);
            platform::TestDriver::layoutAll();
            return pred();
        });
    }
    // Waits for the page on top to be an album page showing its record.
    KPAlbumViewController* waitForAlbumPage()
    {
        // Fetched again on each poll, because the page on top changes while the tap is being
        // handled.
        KPAlbumViewController* album = nullptr;
        pump([&] {
            album = page();
            return album && album->control()->albumModel().has_value() && !album->detailsView()->isHidden();
        });
        return album;
    }
};

TEST_F(AlbumEntryTest, APosterOfTheHomePageOpensItsAlbum)
{
    auto* home = new KPRecommendViewController();
    m_navigation->pushViewController(home, false);
    KPCommonCollectionViewCell* cell = nullptr;
    ASSERT_TRUE(pump([&] {
        for (KPCommonCollectionViewCell* candidate : platform::TestDriver::findViews<KPCommonCollectionViewCell>()) {
            const QRectF onScreen = candidate->posterView()->convertRectToView(candidate->posterView()->bounds(), nullptr);
            // The poster's rectangle is taken in window coordinates and must lie wholly between y
            // 64 and 568 (64 + 504). One that starts at 500 and is 100 high ends at 600 and is
            // passed over, so the tap lands on a poster in full view.
            if (candidate->albumModel() && platform::TestDriver::isShown(candidate->posterView())
                && QRectF(0, 64, 320, 504).contains(onScreen)) {
                cell = candidate;
                return true;
            }
        }
        return false;
    }));
    // A copy, taken before the tap, so the comparison rests on what the poster showed then,
    // whatever the cell holds later.
    const KPAlbumModel tapped = *cell->albumModel();
    ASSERT_TRUE(platform::TestDriver::tap(cell->posterView()));

    KPAlbumViewController* album = waitForAlbumPage();
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->control()->albumModel()->album_id, tapped.album_id);
    EXPECT_EQ(album->detailsView()->titleView()->titleLabel()->text(), tapped.name);
    // One controller was on the stack already; the home page and the album page make three.
    EXPECT_EQ(m_navigation->viewControllers().size(), 3);
}

TEST_F(AlbumEntryTest, TheHomeBannerOpensItsAlbum)
{
    auto* home = new KPRecommendViewController();
    m_navigation->pushViewController(home, false);
    // More than one page is needed, or index 1 below could not be reached.
    ASSERT_TRUE(pump([&] { return home->bannerView() && home->bannerView()->pageCount() > 1; }));
    KPBannerView* banner = home->bannerView();
    // The fixture's second picture is an album: brought on with a fresh timer.
    banner->setAutoScroll(false);
    banner->initVisiblePositon();
    banner->setAutoScroll(true);
    // The polls above moved the clock by an unknown amount. With the scrolling stopped, the
    // position set and the scrolling started again, these 3000 count from a known moment and bring
    // on exactly one new picture.
    platform::Clock::advance(3000);
    platform::TestDriver::layoutAll();
    ASSERT_EQ(banner->currentImageIndex(), 1);
    ASSERT_TRUE(platform::TestDriver::tapAt(banner, QPointF(160, 80)));

    KPAlbumViewController* album = waitForAlbumPage();
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->control()->albumModel()->album_id, QStringLiteral("1033"));
    EXPECT_FALSE(album->detailsView()->titleView()->titleLabel()->text().isEmpty());
}

TEST_F(AlbumEntryTest, ARowOfAColumnListOpensTheAlbumTapped)
{
    auto* list = new KPColumnListViewController(QStringLiteral("206"));
    m_navigation->pushViewController(list, false);
    KPCommonColumnTableViewCell* row = nullptr;
    ASSERT_TRUE(pump([&] {
        // The cast gives null both for a row that is not there yet and for a cell of another
        // class, so the poll goes on until the expected kind of row exists.
        row = qobject_cast<KPCommonColumnTableViewCell*>(
            list->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
        return row != nullptr;
    }));
    ASSERT_TRUE(platform::TestDriver::tapAt(row, QPointF(240, 120)));
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    // Which album lies under the tapped point is not worked out here; the id is read from the
    // request the router recorded last.
    const QString tapped = KPRouter::trace().last().args.value(QStringLiteral("album_id")).toString();

    KPAlbumViewController* album = waitForAlbumPage();
    ASSERT_NE(album, nullptr);
    EXPECT_EQ(album->control()->albumModel()->album_id, tapped);
    // A missing argument would read as an empty text, so this keeps the comparison above from
    // passing on two empty ids.
    EXPECT_FALSE(tapped.isEmpty());
    // Back on the list, which still shows its rows.
    m_navigation->popViewController(false);
    platform::TestDriver::layoutAll();
    EXPECT_EQ(m_navigation->topViewController(), list);
}

TEST_F(AlbumEntryTest, ASeriesPosterOpensTheNextAlbumPage)
{
    KPAlbumViewController* first = openId(QStringLiteral("1003"));
    ASSERT_TRUE(waitForSections(first, {QStringLiteral("series")}));
    platform::TestDriver::layoutAll();
    // The search is limited to the series strip, as other strips of the page may use the same cell
    // class.
    const QList<KPCommonCollectionViewCell*> posters =
        platform::TestDriver::findViews<KPCommonCollectionViewCell>(first->detailsView()->seriesView());
    ASSERT_FALSE(posters.isEmpty());
    // Brought on screen first: the body scrolled so the series strip shows.
    first->scrollView()->setContentOffset(
        QPointF(0, first->scrollView()->defaultContentInset() + first->detailsView()->seriesView()->frame().top() - 100));
    // The offset was worked out from frames settled by the earlier layout. With an inset of 300
    // and a strip top of 700 it is 300 + 700 - 100 = 900. This second layout puts the poster in
    // its new place before the tap.
    platform::TestDriver::layoutAll();
    ASSERT_TRUE(platform::TestDriver::tap(posters.first()->posterView()));
    KPAlbumViewController* next = waitForAlbumPage();
    ASSERT_NE(next, nullptr);
    // The first page already has its record and visible details, so the wait would also be
    // satisfied by it if the tap opened nothing. This check tells the two apart.
    ASSERT_NE(next, first);
    EXPECT_EQ(next->control()->albumModel()->album_id, posters.first()->albumModel()->album_id);
}

}  // namespace
