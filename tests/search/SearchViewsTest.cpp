// The views of the search page on their own: the gold parts of a result title, the
// genre and actor lines, a reused result row, the history list and the no-result
// message.

#include "search/KPSearchHistroyView.h"
#include "search/KPSearchListCell.h"
#include "search/KPSearchNoResultView.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestEnvironment.h"
#include "ui/WebCache.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

// Builds the views of the search page directly, gives them texts and records, and compares labels,
// frames and visibility with fixed values. The title and line texts come from static functions of
// KPSearchListCell and need no view. The row, the history list and the no-result view are each
// filled more than once, because what matters there is what a second filling leaves behind from
// the first. Frames are worked out for a page 320 wide.
class SearchViewsTest : public testsupport::Test {};

// The gold runs as (start, length).
QList<std::pair<int, int>> runs(const QString& text, const QStringList& parts)
{
    // The pairs keep the order in which highlightRanges returns them, which follows the parts and
    // not the title: asking for "穿越" and then "星际" gives (2, 2) before (0, 2).
    QList<std::pair<int, int>> out;
    for (const platform::TextAttributeRange& range : KPSearchListCell::highlightRanges(text, parts)) {
        EXPECT_EQ(range.color, QColor(195, 160, 96));
        out.append({range.start, range.length});
    }
    return out;
}

TEST_F(SearchViewsTest, TitleHighlightsColourTheFirstPlaceOfEachPart)
{
    using Runs = QList<std::pair<int, int>>;
    // A part found several times is coloured at its first place only, so "爱" in "爱爱爱" gives the
    // single run (0, 1). A part that is missing, differs in case or is empty gives no run.
    struct Case {
        QString title;
        QStringList parts;
        Runs expected;
    };
    const Case cases[] = {
        {QStringLiteral("星际穿越"), {QStringLiteral("星际")}, Runs{{0, 2}}},
        {QStringLiteral("星际穿越"), {QStringLiteral("穿越"), QStringLiteral("星际")}, Runs{{2, 2}, {0, 2}}},
        {QStringLiteral("星际穿越"), {QStringLiteral("火星")}, Runs{}},
        {QStringLiteral("爱爱爱"), {QStringLiteral("爱")}, Runs{{0, 1}}},
        {QStringLiteral("The Long River"), {QStringLiteral("the")}, Runs{}},  // case counts
        {QStringLiteral("星际"), {QString()}, Runs{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(runs(c.title, c.parts), c.expected) << c.title.toStdString();
}

TEST_F(SearchViewsTest, GenreAndActorLinesAndAReusedRowKeepNothingOfTheLastOne)
{
    // Genres are joined with nothing between them behind one bar, while each actor is followed by
    // two blanks. With empty lists the genre line disappears altogether but the actor line keeps
    // its heading.
    EXPECT_EQ(KPSearchListCell::categoryText({QStringLiteral("剧情"), QStringLiteral("爱情")}),
              QStringLiteral("|  剧情爱情"));
    EXPECT_EQ(KPSearchListCell::categoryText({}), QString());
    EXPECT_EQ(KPSearchListCell::actorText({QStringLiteral("A"), QStringLiteral("B")}), QStringLiteral("主演: A  B  "));
    EXPECT_EQ(KPSearchListCell::actorText({}), QStringLiteral("主演: "));

    KPSearchListCell cell;
    cell.setFrame(QRectF(0, 0, 320, KPSearchListCell::kRowHeight));
    KPSearchInfoModel full;
    full.name = QStringLiteral("星际穿越");
    full.english_name = QStringLiteral("Interstellar");
    full.year = QStringLiteral("2014");
    full.imdb_score = QStringLiteral("7.5");
    full.categoryArray = {QStringLiteral("科幻")};
    full.actorArray = {QStringLiteral("A")};
    full.nameHlArray = {QStringLiteral("星际")};
    // A loopback port nobody listens on: the row shows the placeholder meanwhile.
    full.vert_image_240x330 =
        QStringLiteral("http://127.0.0.1:%1/pictures/p_86x118.jpg").arg(testsupport::StandIn::unusedPort());
    cell.updateData(full);
    // The frames checked below exist only after layout, which has to follow updateData because the
    // row is filled first.
    cell.layoutIfNeeded();
    EXPECT_EQ(cell.imdb()->text(), QStringLiteral("IMDB 7.5分"));
    EXPECT_EQ(cell.typeLabel()->text(), QStringLiteral("|  科幻"));
    EXPECT_FALSE(WebCache::zd_imageURL(cell.postImgView()).isEmpty());
    // One range for the one highlighted part, "星际".
    EXPECT_EQ(cell.name()->attributes().size(), 1);
    EXPECT_DOUBLE_EQ(cell.name()->frame().left(), 112);
    EXPECT_DOUBLE_EQ(cell.typeLabel()->frame().left(), 147);
    EXPECT_DOUBLE_EQ(cell.typeLabel()->frame().top(), cell.year()->frame().top());
    EXPECT_EQ(cell.actors()->frame(), QRectF(112, cell.imdb()->frame().bottom() + 6, 178, 28.6667));
    EXPECT_EQ(cell.line()->frame(), QRectF(94, KPSearchListCell::kRowHeight - 0.5, 219, 0.5));

    // Filled into the same cell, this record leaves genres, highlights and picture address unset,
    // so anything still showing for them would belong to the film before.
    KPSearchInfoModel bare;
    bare.name = QStringLiteral("无名");
    bare.imdb_score = QStringLiteral("0.0");
    cell.updateData(bare);
    EXPECT_EQ(cell.imdb()->text(), QStringLiteral("IMDB 0.0分"));
    EXPECT_TRUE(cell.typeLabel()->text().isEmpty());
    EXPECT_TRUE(cell.name()->attributes().isEmpty());
    // The old address must be gone too, or the row would still be tied to the previous film's
    // poster.
    EXPECT_TRUE(WebCache::zd_imageURL(cell.postImgView()).isEmpty());
    EXPECT_FALSE(cell.postImgView()->image().isNull()) << "the placeholder";
}

TEST_F(SearchViewsTest, HistoryListShowsRowsWithTheClearButtonAndHidesWhenEmpty)
{
    platform::Window window;
    window.makeKeyAndVisible();
    auto* history = new KPSearchHistroyView(QRectF(0, 64, 320, 504));
    window.addSubview(history);
    history->reloadData({QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")});
    platform::TableView* table = history->tableList();
    EXPECT_FALSE(table->isHidden());
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    for (int row = 0; row < 3; ++row) {
        auto* cell = static_cast<KPSearchHistroyViewCell*>(table->cellForRowAtIndexPath(platform::IndexPath::forRow(row, 0)));
        ASSERT_NE(cell, nullptr);
        EXPECT_DOUBLE_EQ(cell->frame().height(), 44);
        // The dividing line is hidden in the last row only, here row 2 of 3.
        EXPECT_EQ(cell->line()->isHidden(), row == 2);
        EXPECT_EQ(cell->historyText(), history->listData().at(row));
    }
    // Three rows of 44 end at 132, where the footer with the clear button begins.
    EXPECT_EQ(table->rectForFooterInSection(0), QRectF(0, 132, 320, 44));
    EXPECT_TRUE(platform::TestDriver::isShown(history->clearButton()));
    // Measured inside the footer, with 14 free on both sides: 320 - 28 = 292.
    EXPECT_EQ(history->clearButton()->frame(), QRectF(14, 0, 292, 44));

    history->reloadData({});
    EXPECT_TRUE(table->isHidden());
    // The button sits in the table's footer and is no longer shown once the table is hidden.
    EXPECT_FALSE(platform::TestDriver::isShown(history->clearButton()));
}

TEST_F(SearchViewsTest, NoResultViewNamesTheTextAndKeepsItsLastMessage)
{
    KPSearchNoResultView view(QRectF(0, 64, 320, 504));
    // The message before any search is kept for comparison, and it must not show the "xxx" of an
    // unfilled text.
    const QString first = view.tipLabel1()->text();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_FALSE(first.contains(QStringLiteral("xxx")));
    // A null text leaves the message as it is, both here at the start and after "abc" further
    // down, where the sentence naming "abc" stays.
    view.setResultList(QJsonObject(), QString());
    EXPECT_EQ(view.tipLabel1()->text(), first);
    view.setResultList(QJsonObject(), QStringLiteral("abc"));
    EXPECT_EQ(view.tipLabel1()->text(), QStringLiteral("没有检索到“abc”的相关内容!"));
    view.setResultList(QJsonObject(), QString());
    EXPECT_EQ(view.tipLabel1()->text(), QStringLiteral("没有检索到“abc”的相关内容!"));
    EXPECT_EQ(view.tipLabel1()->frame(), QRectF(10, 25, 300, 20));
}

}  // namespace
