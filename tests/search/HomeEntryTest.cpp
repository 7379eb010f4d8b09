// The ways the home page opens the search and filter pages, end to end against the
// stand-in: its search button, its filter button, the more of a section that names
// filter values, and the pull past its footer that slides the filter page in.

#include "tests/catalogue/CatalogueTestSupport.h"

#include "catalogue/KPBannerView.h"
#include "catalogue/KPRecommendController.h"
#include "catalogue/KPRecommendFooterView.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "catalogue/KPRecommendViewController.h"
#include "catalogue/KPSectionModel.h"
#include "search/KPRetrievalController.h"
#include "search/KPRetrievalLabel.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalView.h"
#include "search/KPRetrievalViewController.h"
#include "search/KPSearchController.h"
#include "search/KPSearchHotWordView.h"
#include "search/KPSearchViewController.h"
#include "service/KPVariantList.h"
#include "ui/KPPulledTableView.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/views/Button.h"

#include <gtest/gtest.h>

using namespace cataloguetest;

namespace {

// Each test starts on a loaded home page with the filter groups in the manager, so what it opens
// can be compared with known values.
class HomeEntryTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base only returns from the base; without this check the set-up
        // would run on without its preparations.
        ASSERT_NO_FATAL_FAILURE(CatalogueTest::SetUp());
        // The start-up fetch of the filter groups.
        KPRetrievalManager::shareInstance().requestRetrievalCondition();
        // The groups are awaited before the home page is built, as the filter page takes its first
        // values from them.
        ASSERT_TRUE(pump([] { return KPRetrievalManager::shareInstance().hasConditions(); }));
        home = new KPRecommendViewController();
        showRoot(home);
        ASSERT_TRUE(pump([this] { return home->recommendController()->arrayForCell().has_value(); }));
    }
    // The bar's buttons: 1 profile, 2 search, 3 filter.
    bool tapBarButton(int index)
    {
        // An index past the last button gives false, so the test stops at its assertion instead of
        // reading beyond the list.
        const QList<platform::BarButtonItem*> right = home->navigationItem()->rightBarButtonItems();
        return index < right.size() && platform::TestDriver::tap(right.at(index)->customView());
    }
    static bool listLoaded(KPRetrievalViewController* filter)
    {
        // Both parts are needed: a page may be there while another fetch is still running, and
        // before the first reply there is none.
        return filter->retrievalController()->tableModel().has_value() && !filter->retrievalController()->isLoading();
    }
    // Gives the names of the chosen labels in tag order, which is group by group, so one name for
    // each group is expected.
    static QStringList selected(KPRetrievalViewController* filter)
    {
        QStringList names;
        for (qint64 tag = 1; filter->retrievalView()->labelWithTag(tag); ++tag) {
            if (filter->retrievalView()->labelWithTag(tag)->selectState())
                names << filter->retrievalView()->labelWithTag(tag)->text();
        }
        return names;
    }

    KPRecommendViewController* home = nullptr;
};

TEST_F(HomeEntryTest, TheSearchButtonPresentsTheSearchPageInAStackOfItsOwn)
{
    ASSERT_TRUE(tapBarButton(2));
    auto* stack = qobject_cast<KPNavigationController*>(home->presentedViewController());
    ASSERT_NE(stack, nullptr);
    // The search page is presented over the home page in a second stack; the home page's own stack
    // is not used for it.
    EXPECT_NE(stack, navigation());
    auto* page = qobject_cast<KPSearchViewController*>(stack->topViewController());
    ASSERT_NE(page, nullptr);
    // The hot words arrive from the service, so the page is checked only after all ten are in.
    ASSERT_TRUE(pump([page] { return page->hotWordView()->listData().size() == 10; }));
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
    EXPECT_TRUE(platform::TestDriver::isShown(page->hotWordView()));
}

TEST_F(HomeEntryTest, TheFilterButtonPushesTheFilterPageOnTheFirstValues)
{
    ASSERT_TRUE(tapBarButton(3));
    // Pushed on the home page's own stack, unlike the search page. The cast gives null for any
    // other controller.
    auto* filter = qobject_cast<KPRetrievalViewController*>(navigation()->topViewController());
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(pump([filter] { return listLoaded(filter); }));
    EXPECT_EQ(filter->title(), QStringLiteral("筛选"));
    EXPECT_EQ(selected(filter), (QStringList{QStringLiteral("最新"), QStringLiteral("全部"), QStringLiteral("全部"),
                                             QStringLiteral("全部"), QStringLiteral("全部")}));
}

TEST_F(HomeEntryTest, ASectionsMoreOpensTheFilterPageOnItsValues)
{
    // The cinema row names a genre and a year; the groups it does not name take their first value.
    const QVariantList rows = home->recommendController()->arrayForCell().value_or(QVariantList());
    // Stays -1 if no section leads to the filter page, which the assertion after the loop catches.
    // If several do, the last one is taken.
    int row = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const auto* section = KPVariantList::as<KPSectionModel>(rows.at(i));
        if (section && section->more_type == KPSectionModel::MoreFilter)
            row = i;
    }
    ASSERT_GE(row, 0);
    KPPulledTableView* table = home->pullTableView();
    // Scrolled without animation and laid out at once, so the row's cell is in place when it is
    // asked for and its button can be tapped.
    table->scrollToRowAtIndexPath(platform::IndexPath::forRow(row, 0), platform::TableView::ScrollPosition::Middle, false);
    platform::TestDriver::layoutAll();
    auto* cell = qobject_cast<KPRecommendTableViewCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(platform::TestDriver::tap(cell->moreButton()));

    auto* filter = qobject_cast<KPRetrievalViewController*>(navigation()->topViewController());
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(pump([filter] { return listLoaded(filter); }));
    EXPECT_EQ(selected(filter), (QStringList{QStringLiteral("最新"), QStringLiteral("全部"), QStringLiteral("剧情"),
                                             QStringLiteral("全部"), QStringLiteral("2014")}));
    // The last request is the one sent for this page. It carries a pair for each of the five
    // groups: category=1 is the label 剧情, year=2014 comes from the section, and the other three
    // hold 0.
    const QJsonObject sent = standIn().requests(QStringLiteral("/v3/category/search/")).last().toObject();
    EXPECT_EQ(sent.value(QStringLiteral("query")).toString(),
              QStringLiteral("order_by=0&top_category=0&category=1&area=0&year=2014&"));
    EXPECT_GT(filter->retrievalTableView()->numberOfRowsInSection(0), 0);
}

TEST_F(HomeEntryTest, PullingPastTheFooterSlidesTheFilterPageInsideTheHomePage)
{
    KPPulledTableView* table = home->pullTableView();
    // The offset at which the end of the content meets the lower edge of the table; whatever goes
    // beyond it is a pull.
    const double end = table->contentSize().height() - table->frame().height();
    table->setContentOffset(QPointF(0, end));
    // The drag goes 100 past the end and is then released. Settling lets the movement finish
    // before the pages are examined.
    table->beginDrag();
    table->dragTo(QPointF(0, end + 100));
    table->endDrag();
    platform::TestDriver::settle();

    // The filter page becomes a child of the home page and is not pushed, so the home page remains
    // on top of the stack.
    ASSERT_EQ(home->childViewControllers().size(), 1);
    auto* filter = qobject_cast<KPRetrievalViewController*>(home->childViewControllers().first());
    ASSERT_NE(filter, nullptr);
    EXPECT_TRUE(filter->isPresent());
    EXPECT_EQ(navigation()->topViewController(), home);
    ASSERT_TRUE(pump([filter] { return listLoaded(filter); }));
    // Inside the home page the filter page has to keep the top 64 free, and its panel starts right
    // there.
    EXPECT_DOUBLE_EQ(filter->marginTop(), 64);
    EXPECT_TRUE(platform::TestDriver::isShown(filter->retrievalView()));
    EXPECT_EQ(filter->retrievalView()->frame().top(), 64);
    // The home page is still the one the bar belongs to, so its own title has to change.
    EXPECT_EQ(home->navigationItem()->title(), QStringLiteral("更多影片"));
}

}  // namespace
