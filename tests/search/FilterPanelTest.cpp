// The filter panel, its summary bar and the poster rows on their own: where the value
// labels go, the initial selection with and without presets (one slot per group,
// always), value taps, the summary's texts and marks, and the rows of two posters.

#include "search/KPRetrievalCell.h"
#include "search/KPRetrievalGroupView.h"
#include "search/KPRetrievalLabel.h"
#include "search/KPRetrievalManager.h"
#include "search/KPRetrievalView.h"
#include "tests/search/SearchTestSupport.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <gtest/gtest.h>

using platform::TestDriver;
using searchtest::parse;

namespace {

// Groups of 4, 3 and 3 values give the labels the running tags 1 to 4, 5 to 7 and 8 to 10. The
// area ids skip numbers (0, 2, 4), so a test can tell an id from a position: tag 7 is the third
// area value, at index 2, with id 4.
KPRetrievalModel conditions()
{
    return KPRetrievalModel(parse(R"({"results": [
        {"key": "order_by", "name": "排序", "items": {"最新": 0, "最热": 1, "评分": 2, "好评": 3}},
        {"key": "area", "name": "地区", "items": {"全部": 0, "香港": 2, "美国": 4}},
        {"key": "year", "name": "年份", "items": {"全部": 0, "2014": 1, "2013": 2}}]})")
                                .value(QStringLiteral("results"))
                                .toArray());
}

// Fills only the key and the id of each preset; the text stays at its default. The presets keep
// the order of the pairs, which may differ from the order of the groups.
KPRetrievalVCModel presets(const QList<std::pair<const char*, const char*>>& pairs)
{
    KPRetrievalVCModel model;
    for (const auto& [key, id] : pairs) {
        KPRetrievalSelModel preset;
        preset.listKey = QString::fromUtf8(key);
        preset.itemID = QString::fromUtf8(id);
        model.retrievalSelArray.append(preset);
    }
    return model;
}

// One object takes the calls of the panel, the summary bar and the poster rows. The counts show
// how often a tap was reported, not merely that it was.
class Listener : public KPRetrievalItemDelegate, public KPRetrievalGroupViewDelegate, public KPRetrievalCellDelegate {
public:
    int touched = 0;
    int barTaps = 0;
    QStringList opened;
    void retrievalItemTouched() override { ++touched; }
    void retrievalGroupViewTouched() override { ++barTaps; }
    void tapAction(const KPRetrievalPosterModel& poster) override { opened << poster.album_id; }
};

// The slots live in the shared manager and not in the panel, so they outlast a deleted panel;
// tests that build several panels depend on this.
class FilterPanelTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        window = new platform::Window();
        window->makeKeyAndVisible();
        KPRetrievalManager::shareInstance().setRetrievalModel(conditions());
    }
    // Views that were handed to deleteLater would otherwise wait for an event loop; sending the
    // deferred deletions here destroys them before the base class tears down.
    void TearDown() override
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        testsupport::Test::TearDown();
    }
    // The height of 132 fits three groups: 12 plus 40 for each. The layout runs before the panel
    // is returned, so its labels have frames and can be tapped at once. With rebuild set, the
    // panel takes its selection from the slots already in the manager.
    KPRetrievalView* makePanel(const std::optional<KPRetrievalVCModel>& vcModel = std::nullopt, bool rebuild = false)
    {
        auto* panel = new KPRetrievalView(QRectF(0, 64, 320, 132), conditions(), vcModel, rebuild);
        // Set after construction, so the initial selection made by the constructor cannot count as
        // a touch.
        panel->setRetrievalItemDelegate(&listener);
        window->addSubview(panel);
        TestDriver::layoutAll();
        return panel;
    }
    static QStringList slotTexts()
    {
        QStringList texts;
        for (const KPRetrievalSelModel& slot : KPRetrievalManager::shareInstance().retrievalLableArray())
            texts << slot.listKey + QLatin1Char('=') + slot.itemID;
        return texts;
    }
    // Tags start at 1 and run without gaps, so the first tag without a label ends the walk; with
    // these conditions that is 11.
    static QList<qint64> selectedTags(KPRetrievalView* panel)
    {
        QList<qint64> tags;
        for (qint64 tag = 1; panel->labelWithTag(tag); ++tag) {
            if (panel->labelWithTag(tag)->selectState())
                tags << tag;
        }
        return tags;
    }

    platform::Window* window = nullptr;
    Listener listener;
};

TEST_F(FilterPanelTest, LabelsSitInRowsByTheWidthsOfTheirTexts)
{
    // A label is its text plus 14 wide and 6 from the next, with the first at 15. The first ends
    // at 15 + 44 = 59, so the second starts at 65; that one ends at 119.6, and the third starts at
    // 125 because 125.6 is cut to a whole number. The content width keeps the last gap: 125 + 64 +
    // 6 = 195.
    const KPRetrievalView::RowLayout row = KPRetrievalView::rowLayout({30, 40.6, 50});
    EXPECT_EQ(row.frames, (QList<QRectF>{QRectF(15, 7.5, 44, 23), QRectF(65, 7.5, 54.6, 23), QRectF(125, 7.5, 64, 23)}));
    EXPECT_DOUBLE_EQ(row.contentWidth, 195);
    EXPECT_DOUBLE_EQ(KPRetrievalView::rowLayout({}).contentWidth, 15);

    KPRetrievalView* panel = makePanel();
    ASSERT_EQ(panel->rows().size(), 3);
    EXPECT_EQ(panel->rows().at(1)->frame(), QRectF(0, 43, 320, 40));
    // Running numbers over all groups: 4 values, then 3, then 3.
    EXPECT_EQ(panel->labelWithTag(4)->text(), QStringLiteral("好评"));
    EXPECT_EQ(panel->labelWithTag(5)->listIndex(), 1);
    EXPECT_EQ(panel->labelWithTag(5)->itemIndex(), 0);
    EXPECT_EQ(panel->labelWithTag(7)->itemID(), QStringLiteral("4"));
    EXPECT_EQ(panel->labelWithTag(10)->listKey(), QStringLiteral("year"));
    // The null past the last label is what selectedTags relies on to stop.
    EXPECT_EQ(panel->labelWithTag(11), nullptr);
    // The 7 on either side make up the 14 that rowLayout adds to each text.
    EXPECT_EQ(panel->labelWithTag(1)->insets(), platform::EdgeInsets(0, 7, 0, 7));
}

TEST_F(FilterPanelTest, EveryGroupGetsOneSlotWhateverThePresetsName)
{
    struct Case {
        const char* what;
        std::optional<KPRetrievalVCModel> presets;
        QStringList expectedSlots;
        QList<qint64> selected;
    };
    // Slots come out in group order, not in preset order. The id "04" matches as the number 4 and
    // is stored as "4", which selects tag 7. An id the group lacks falls back to the first value,
    // and the key "other" adds no slot.
    const Case cases[] = {
        {"no presets: the first values", std::nullopt, {"order_by=0", "area=0", "year=0"}, {1, 5, 8}},
        {"every group named", presets({{"year", "2"}, {"order_by", "3"}, {"area", "04"}}),
         {"order_by=3", "area=4", "year=2"}, {4, 7, 10}},
        {"some groups named", presets({{"area", "2"}}), {"order_by=0", "area=2", "year=0"}, {1, 6, 8}},
        {"an id the group lacks", presets({{"area", "99"}, {"other", "1"}}), {"order_by=0", "area=0", "year=0"}, {1, 5, 8}},
    };
    for (const Case& c : cases) {
        // The slots of the case before are still in the manager, so each case has to start from an
        // empty array.
        KPRetrievalManager::shareInstance().retrievalLableArray().clear();
        KPRetrievalView* panel = makePanel(c.presets);
        EXPECT_EQ(slotTexts(), c.expectedSlots) << c.what;
        EXPECT_EQ(selectedTags(panel), c.selected) << c.what;
        delete panel;
    }
}

TEST_F(FilterPanelTest, ATapReplacesOnlyItsGroupsSlotAndAgainChangesNothing)
{
    KPRetrievalView* panel = makePanel();
    ASSERT_TRUE(TestDriver::tap(panel->labelWithTag(7)));
    // The area slot changes from 0 to 4 in its own place, so the order of the slots, and with it
    // the order of the query, stays the same.
    EXPECT_EQ(slotTexts(), (QStringList{QStringLiteral("order_by=0"), QStringLiteral("area=4"), QStringLiteral("year=0")}));
    EXPECT_EQ(selectedTags(panel), (QList<qint64>{1, 7, 8}));
    EXPECT_EQ(listener.touched, 1);
    const KPRetrievalLabel* chosen = panel->labelWithTag(7);
    EXPECT_EQ(chosen->textColor(), QColor(195, 160, 96));
    EXPECT_DOUBLE_EQ(chosen->borderWidth(), 1);
    EXPECT_TRUE(chosen->clipsToBounds());
    EXPECT_EQ(panel->labelWithTag(5)->textColor(), QColor(203, 203, 203));
    EXPECT_DOUBLE_EQ(panel->labelWithTag(5)->borderWidth(), 0);

    // A tap on the chosen value neither clears it nor reports it, so the group keeps a selection
    // and the listener hears nothing new.
    ASSERT_TRUE(TestDriver::tap(panel->labelWithTag(7)));
    EXPECT_EQ(listener.touched, 1);
    EXPECT_EQ(selectedTags(panel), (QList<qint64>{1, 7, 8}));

    // Built again after a memory warning: the slots say what is selected; none is added.
    delete panel;
    // No presets are passed and the slots are not cleared first: area=4, left by the tap, is the
    // only source for tag 7.
    KPRetrievalView* rebuilt = makePanel(std::nullopt, true);
    EXPECT_EQ(selectedTags(rebuilt), (QList<qint64>{1, 7, 8}));
    EXPECT_EQ(KPRetrievalManager::shareInstance().retrievalLableArray().size(), 3);
}

TEST_F(FilterPanelTest, SummaryLeavesOutAllButTheOrderingAndMarksItsTexts)
{
    KPRetrievalSelModel a;
    a.listKey = QStringLiteral("order_by");
    a.itemID = QStringLiteral("0");
    a.text = QStringLiteral("最新");
    // The copy keeps id 0, so a and b differ only in key and text. Both hold a group's first
    // value, yet the ordering is shown and the area is left out.
    KPRetrievalSelModel b = a;
    b.listKey = QStringLiteral("area");
    b.text = QStringLiteral("全部");
    KPRetrievalSelModel c = a;
    c.listKey = QStringLiteral("year");
    c.itemID = QStringLiteral("12");
    c.text = QStringLiteral("2014");
    KPRetrievalManager::shareInstance().retrievalLableArray() = {a, b, c};
    EXPECT_EQ(KPRetrievalGroupView::summaryTexts(), (QStringList{QStringLiteral("最新"), QStringLiteral("2014")}));

    // The second text starts at 50, from 30.5 + 20 cut to a whole number. The pull mark stands 9
    // after the last text: 50 + 40 + 9 = 99. Both kinds of mark are centred on 20, half the height
    // of 40.
    const KPRetrievalGroupView::SummaryLayout layout = KPRetrievalGroupView::summaryLayout({30.5, 40});
    EXPECT_EQ(layout.labels, (QList<QRectF>{QRectF(0, 0, 30.5, 40), QRectF(50, 0, 40, 40)}));
    EXPECT_EQ(layout.separators, QList<QRectF>{QRectF(30.5, 16, 20, 8)});
    EXPECT_EQ(layout.pull, QRectF(99, 15.5, 17, 9));
    EXPECT_DOUBLE_EQ(layout.width, 115);  // 50 after the first text, 65 after the last

    auto* bar = new KPRetrievalGroupView(QRectF(0, 64, 320, 40));
    bar->setRetrievalGroupViewDelegate(&listener);
    window->addSubview(bar);
    bar->layoutGroupView();
    EXPECT_EQ(TestDriver::visibleTexts(bar), (QStringList{QStringLiteral("最新"), QStringLiteral("2014")}));
    // Texts and marks share one container, centred in the bar at half of 320. Two texts need one
    // separator, which with the pull mark makes two images.
    ASSERT_EQ(bar->subviews().size(), 1);
    EXPECT_DOUBLE_EQ(bar->subviews().first()->center().x(), 160);
    EXPECT_EQ(TestDriver::findViews<platform::ImageView>(bar).size(), 2);

    ASSERT_TRUE(TestDriver::tap(bar));
    EXPECT_EQ(listener.barTaps, 1);
    // The tap takes the container away as well, so the bar is empty afterwards.
    EXPECT_TRUE(bar->subviews().isEmpty());
}

TEST_F(FilterPanelTest, RowsShowTwoPostersOrOneAndReportTaps)
{
    const KPRetrievalTableModel page(parse(R"({"results": [
        {"name": "一", "album_id": 11, "imdb_score": 8}, {"name": "二", "album_id": 12}, {"name": "三", "album_id": 13}]})"));
    KPRetrievalCell cell;
    cell.setDelegate(&listener);
    cell.setFrame(QRectF(0, 0, 320, KPRetrievalCell::kRowHeight));
    window->addSubview(&cell);
    cell.updateData(page.retrievalCellArray.at(0));
    TestDriver::layoutAll();
    // Margins and the gap are 8 each: 8 + 148 + 8 + 148 + 8 = 320.
    EXPECT_EQ(cell.leftView()->frame(), QRectF(8, 10, 148, 226));
    EXPECT_EQ(cell.rightView()->frame(), QRectF(164, 10, 148, 226));
    EXPECT_FALSE(cell.rightView()->isHidden());
    EXPECT_EQ(cell.leftView()->title()->text(), QStringLiteral("一"));
    EXPECT_EQ(cell.leftView()->subTitle()->text(), QStringLiteral("IMDb 8.0分"));
    EXPECT_EQ(cell.leftView()->imageView()->frame(), QRectF(0, 0, 148, 199));
    ASSERT_TRUE(TestDriver::tap(cell.rightView()));
    EXPECT_EQ(listener.opened, QStringList{QStringLiteral("12")});

    // The same cell is filled again, as a table does with its rows. The third poster has no
    // partner, so the right view, still holding the second poster's place, must be hidden.
    cell.updateData(page.retrievalCellArray.at(1));
    EXPECT_TRUE(cell.rightView()->isHidden());
    EXPECT_EQ(cell.leftView()->title()->text(), QStringLiteral("三"));
    // The cell is on the stack and ends with this function, while the window is deleted later in
    // TearDown, so it has to leave the window first.
    cell.removeFromSuperview();
}

}  // namespace
