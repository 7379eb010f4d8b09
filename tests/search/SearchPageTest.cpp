// The search page against the stand-in: opened from the home page, searching as the
// text changes (only the text now in the field answers), texts of any characters,
// paging by "next" and only on the catalogue's host, the history and the hot words,
// suggestions and the no-result view, replies of the wrong shape, the album page of a
// row, the rebuild after a memory warning and the close.

#include "search/KPSearchBar.h"
#include "search/KPSearchController.h"
#include "search/KPSearchHistroyView.h"
#include "search/KPSearchHotWordView.h"
#include "search/KPSearchListCell.h"
#include "search/KPSearchNoResultView.h"
#include "search/KPSearchRecordManager.h"
#include "search/KPSearchViewController.h"
#include "tests/search/SearchTestSupport.h"
#include "ui/KPNavigationController.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPRouter.h"
#include "ui/KPStatusView.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using platform::TestDriver;

namespace {

class SearchPageTest : public searchtest::HomeStackTest {
protected:
    // The home page's search button.
    void open()
    {
        KPRouter::openSearch(home);
        TestDriver::layoutAll();
        auto* stack = qobject_cast<platform::NavigationController*>(home->presentedViewController());
        ASSERT_NE(stack, nullptr);
        page = qobject_cast<KPSearchViewController*>(stack->topViewController());
        ASSERT_NE(page, nullptr);
        // The hot words arrive by a reply of their own. Waiting for all ten here lets the tests
        // count requests and tap hot words without racing that reply.
        ASSERT_TRUE(testsupport::waitUntil([this] { return page->hotWordView()->listData().size() == 10; }));
    }
    KPSearchController* logic() const { return page->searchController(); }
    platform::TextField* field() const { return page->searchBar()->textField(); }

    // Sets the text as a tap on a history entry would, and waits for the reply.
    void searchFor(const QString& text, int kind = KPSearchController::ResultTable)
    {
        // Setting the text starts the search at once, which the next assertion relies on. A text
        // that sends nothing, such as spaces alone, therefore fails here; set it on the bar
        // directly instead.
        page->searchBar()->setSearchKey(text);
        ASSERT_TRUE(logic()->isSearching()) << text.toStdString();
        // The wait is on the search and not on shownKind(), because an earlier search may have
        // left the same kind of view on show and the wait would end before the new reply.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !logic()->isSearching(); })) << text.toStdString();
        ASSERT_EQ(page->shownKind(), kind) << text.toStdString();
        QCoreApplication::processEvents();
    }
    // Counts what the table displays, while rowNames() reads the page's own result array, so a
    // table not reloaded after new results shows up as a difference between the two.
    int rows() const { return page->tableList()->numberOfRowsInSection(0); }
    QStringList rowNames() const
    {
        QStringList names;
        for (const KPSearchInfoModel& row : page->searchResultArray())
            names << row.name;
        return names;
    }
    // Pulls the result list up past its end and lets go.
    void pullUp()
    {
        // The offset at which the last row touches the lower edge is content height less visible
        // height: with 1000 of content in a view of 400 it is 600, and the drag goes to 640.
        // Layout runs first so that the content height includes rows that have just arrived.
        KPPulledTableView* table = page->tableList();
        TestDriver::layoutAll();
        const double end = table->contentSize().height() - table->bounds().height();
        table->beginDrag();
        table->dragTo(QPointF(0, end + 40));
        table->endDrag();
        TestDriver::settle();
        QCoreApplication::processEvents();
    }

    // Null until open() has found the page on the presented navigation stack.
    KPSearchViewController* page = nullptr;
};

TEST_F(SearchPageTest, OpensOnTheHotWordsWithTheBarSlidIn)
{
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
    EXPECT_TRUE(TestDriver::isShown(page->hotWordView()));
    EXPECT_DOUBLE_EQ(page->searchBar()->frame().x(), 0);
    EXPECT_DOUBLE_EQ(page->searchBar()->alpha(), 1);
    // Both fit the title area the bar gives, the button at its right end.
    EXPECT_DOUBLE_EQ(page->rightBtn()->frame().right(), page->titleView()->bounds().width());
    EXPECT_LT(page->searchBar()->frame().right(), page->rightBtn()->frame().left());
    EXPECT_TRUE(TestDriver::isShown(page->rightBtn()));
    // Opening the page does not focus the field, so tests that need focus ask for it themselves.
    EXPECT_FALSE(page->searchBar()->isFirstResponder());
    EXPECT_EQ(page->searchBar()->labelPlaceholder()->text(), QStringLiteral("输入电影名称"));
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageBegin).contains(QStringLiteral("SearchView")));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/v3/search_hotwords/array")), 1);

    // Ranks in reply order, gold to bronze for the first three, the arrow by trend.
    platform::TableView* list = page->hotWordView()->tableList();
    list->reloadData();
    struct Row {
        int row;
        QColor rank;
        bool rise;
    };
    // Rows 0 to 2 cover the three special colours, while rows 3 and 6 share the plain grey. Rising
    // and falling trends occur in both groups, so the arrow is shown not to depend on the rank's
    // colour.
    for (const Row& r : {Row{0, QColor(195, 160, 96), true}, Row{1, QColor(143, 121, 81), true},
                         Row{2, QColor(126, 106, 72), false}, Row{3, QColor(93, 93, 93), true},
                         Row{6, QColor(93, 93, 93), false}}) {
        auto* cell = static_cast<KPSearchHotCell*>(list->cellForRowAtIndexPath(platform::IndexPath::forRow(r.row, 0)));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->numLabel()->text(), QString::number(r.row + 1));
        EXPECT_EQ(cell->numLabel()->textColor(), r.rank) << r.row;
        EXPECT_EQ(cell->showsRise(), r.rise) << r.row;
    }
}

// Holds back the reply for the first text so that it arrives after the reply for the second, and
// then empties the field while a search is still running.
TEST_F(SearchPageTest, OnlyTheTextInTheFieldAnswersWhateverOrderRepliesCome)
{
    ASSERT_NO_FATAL_FAILURE(open());
    delaySearch(QStringLiteral("夜"), 700);
    field()->becomeFirstResponder();
    // Each character is inserted separately, so the field passes through 夜, whose reply is slow,
    // before it holds 夜雨.
    ASSERT_TRUE(field()->insertText(QStringLiteral("夜")));
    ASSERT_TRUE(field()->insertText(QStringLiteral("雨")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->shownKind() == KPSearchController::ResultTable; }));
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("江湖夜雨")});
    // The slow reply for the older text changes nothing when its time comes.
    testsupport::spin(900);
    // The wait of 900 outlasts the delay of 700 set for 夜, so a late reply that was wrongly
    // accepted would have replaced the single row by now.
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("江湖夜雨")});
    EXPECT_EQ(logic()->searchKey(), QStringLiteral("夜雨"));

    // Emptying the field drops the search still under way: the history or hot words stay.
    delaySearch(QStringLiteral("夜雨江"), 300);
    ASSERT_TRUE(field()->insertText(QStringLiteral("江")));
    // Three deletions match the three characters in the field, 夜雨江, and leave it empty.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(field()->deleteBackward());
    // Checked without a wait: emptying the field changes the view at once. With no history
    // recorded in this test, the hot words are what comes back.
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
    testsupport::spin(500);
    // Checked again after 500, past the delay of 300 given to 夜雨江, so its reply cannot bring the
    // result list back unnoticed.
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
}

TEST_F(SearchPageTest, SpacesAloneSendNothingAndSpacesAroundATextAreSent)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Set on the bar directly because searchFor() asserts that a search starts, and here none may.
    page->searchBar()->setSearchKey(QStringLiteral("   "));
    testsupport::spin(100);
    EXPECT_EQ(searches().size(), 0);
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);

    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral(" 夜 ")));
    const QJsonObject sent = searches().last().toObject();
    // The raw query string is compared, so the encoding itself is tested: each space becomes %20
    // and 夜 becomes its three UTF-8 bytes, E5 A4 9C.
    EXPECT_EQ(sent.value(QStringLiteral("query")).toString(), QStringLiteral("q=%20%E5%A4%9C%20&"));
    // Four rows, the same number other tests get for 夜 without the spaces.
    EXPECT_EQ(rows(), 4);
}

TEST_F(SearchPageTest, AnyCharactersGiveResultsOrTheNoResultView)
{
    ASSERT_NO_FATAL_FAILURE(open());
    const QString thousand(1000, QChar(0x5C71));  // 山
    // A text over the limit is expected to be cut to its first kMaxQueryLength characters. The
    // 1000-character text only tests this while the limit stays below 1000; with a higher limit
    // the expected text would be longer than the one typed.
    const QString expectedLong(KPSearchController::kMaxQueryLength, QChar(0x5C71));
    struct Case {
        QString text;
        QString sent;  // what the service reads
    };
    // The first four texts hold characters with a meaning in a query string, so badly escaped ones
    // would split or change the value. 😀 takes two UTF-16 units, which must stay together. The
    // last two cases are over the length limit and must arrive shortened.
    const Case cases[] = {
        {QStringLiteral("&"), QStringLiteral("&")},
        {QStringLiteral("#"), QStringLiteral("#")},
        {QStringLiteral("a&b=c+d"), QStringLiteral("a&b=c+d")},
        {QStringLiteral("100%"), QStringLiteral("100%")},
        {QStringLiteral("星😀海"), QStringLiteral("星😀海")},
        {QString(KPSearchController::kMaxQueryLength + 5, QChar(0x5C71)) + QStringLiteral("😀"),
         QString(KPSearchController::kMaxQueryLength, QChar(0x5C71))},
        {thousand, expectedLong},
    };
    for (const Case& c : cases) {
        const int before = int(searches().size());
        page->searchBar()->setSearchKey(c.text);
        ASSERT_TRUE(testsupport::waitUntil([&] { return searches().size() == before + 1; }));
        // Either view is accepted, since this loop tests what is sent and not whether the
        // catalogue has a match.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return page->shownKind() == KPSearchController::ResultTable || page->shownKind() == KPSearchController::NoResult;
        }));
        // Reads the parameter as the service decoded it, unlike the test above, which compares the
        // raw query. An escaped & must come back here as a plain &.
        EXPECT_EQ(searches().last().toObject().value(QStringLiteral("params")).toObject().value(QStringLiteral("q")).toString(),
                  c.sent);
        // Returning to the hot words between cases keeps a view left by one text from satisfying
        // the next text's wait.
        page->searchBar()->setSearchKey(QString());
        EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
    }
    // A text found nowhere names itself in the no-result view.
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("#"), KPSearchController::NoResult));
    EXPECT_EQ(page->noResultView()->tipLabel1()->text(), QStringLiteral("没有检索到“#”的相关内容!"));
}

// The text "the" has 25 hits served ten at a time, so the row count goes 10, 20, 25 with one
// request for each page. The footer, which offers the next page, has to vanish after the third.
TEST_F(SearchPageTest, ResultsPageByNextUntilTheLastPage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("the")));
    EXPECT_EQ(rows(), 10);
    EXPECT_TRUE(page->tableList()->bHeader());
    ASSERT_TRUE(page->tableList()->bFooter());

    pullUp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows() == 20; }));
    EXPECT_TRUE(page->tableList()->bFooter());
    // The second request must carry the page number from the reply's next address.
    EXPECT_EQ(searches().last().toObject().value(QStringLiteral("params")).toObject().value(QStringLiteral("page")).toString(),
              QStringLiteral("2"));
    testsupport::spin(30);
    pullUp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return rows() == 25; }));
    testsupport::spin(30);
    EXPECT_FALSE(page->tableList()->bFooter());
    EXPECT_EQ(searches().size(), 3);
    // The last row has no separator under it.
    page->tableList()->scrollToRowAtIndexPath(platform::IndexPath::forRow(24, 0), platform::TableView::ScrollPosition::Bottom, false);
    // Row 24 is the 25th and last row, counted from zero. It is scrolled into view before its cell
    // is asked for.
    auto* last = static_cast<KPSearchListCell*>(page->tableList()->cellForRowAtIndexPath(platform::IndexPath::forRow(24, 0)));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->line()->isHidden());
}

TEST_F(SearchPageTest, ANextPageOfAnOlderTextIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("the")));
    // The delay is set after the first page has arrived, so it slows the request for the next page
    // and not the first search.
    delaySearch(QStringLiteral("the"), 600);
    pullUp();
    ASSERT_TRUE(testsupport::waitUntil([&] { return searches().size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("夜")));
    testsupport::spin(800);
    // The wait of 800 is longer than the delay of 600. Had the late page been appended, there
    // would be more than the four rows for 夜, and names without that character.
    EXPECT_EQ(rows(), 4);
    for (const QString& name : rowNames())
        EXPECT_TRUE(name.contains(QStringLiteral("夜"))) << name.toStdString();
    // Dropping the reply must also end the table's loading state, or the list would stay stuck in
    // it.
    EXPECT_FALSE(page->tableList()->reloading());
}

TEST_F(SearchPageTest, APullOfTheOldListNeverCancelsTheNewTextsSearch)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("the")));
    ASSERT_TRUE(page->tableList()->bFooter());
    delaySearch(QStringLiteral("夜"), 600);
    // Only the start of the search is wanted here, so searchFor(), which waits for the reply, is
    // not used.
    page->searchBar()->setSearchKey(QStringLiteral("夜"));
    ASSERT_TRUE(logic()->isSearching());
    // The old list is still on show: pulled up before the new text's reply.
    pullUp();
    // The pull starts no loading and leaves the running search alone. A next page of the old list
    // would otherwise take the place of the search for the text now in the field.
    EXPECT_TRUE(logic()->isSearching());
    EXPECT_FALSE(page->tableList()->reloading());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !logic()->isSearching(); }));
    testsupport::spin(100);
    EXPECT_EQ(searches().size(), 2);  // no next page of the old text
    EXPECT_EQ(rows(), 4);
    for (const QString& name : rowNames())
        EXPECT_TRUE(name.contains(QStringLiteral("夜"))) << name.toStdString();
}

TEST_F(SearchPageTest, ANextAddressOffTheCataloguesOriginIsNotFollowed)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // The origin is switched before the search because the next address comes with the first
    // page's reply.
    nextOrigin(standIn().httpsUrl(QString()).chopped(1));
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("the")));
    // The footer is still offered at this point. The address is turned down when the pull tries to
    // use it, after which the footer goes and the ten rows stay.
    ASSERT_TRUE(page->tableList()->bFooter());
    pullUp();
    testsupport::spin(200);
    EXPECT_EQ(searches().size(), 1);
    EXPECT_EQ(rows(), 10);
    EXPECT_FALSE(page->tableList()->bFooter());
    EXPECT_FALSE(page->tableList()->reloading());
}

TEST_F(SearchPageTest, ReturnKeyKeepsHistoryWhichIsOfferedChosenAndCleared)
{
    ASSERT_NO_FATAL_FAILURE(open());
    TestDriver::typeText(field(), QStringLiteral("夜"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->shownKind() == KPSearchController::ResultTable; }));
    TestDriver::pressReturn(field());
    // Typing has already searched once, and the return key searches the same text again, hence two
    // requests.
    ASSERT_TRUE(testsupport::waitUntil([&] { return searches().size() == 2 && !logic()->isSearching(); }));
    EXPECT_FALSE(page->searchBar()->isFirstResponder());
    // Typing alone records nothing in the other tests; the return key is what puts the text in the
    // history.
    EXPECT_EQ(logic()->searchRecordArray(), QStringList{QStringLiteral("夜")});
    // A second record makes the order visible: the newest stands first, so the list reads "the",
    // 夜.
    logic()->searchRecordManger().addOneRecord(QStringLiteral("the"));

    // The clean button, tapped on the ⓧ it shows, empties and focuses the field and
    // offers the history; the bar still knows the text it last took.
    ASSERT_TRUE(TestDriver::tap(page->searchBar()->cleanTextBtn()->imageView()));
    EXPECT_TRUE(field()->text().isEmpty());
    EXPECT_TRUE(page->searchBar()->isFirstResponder());
    EXPECT_EQ(page->searchBar()->searchKey(), QStringLiteral("夜"));
    EXPECT_TRUE(page->searchBar()->cleanTextBtn()->isHidden());
    EXPECT_FALSE(page->searchBar()->labelPlaceholder()->isHidden());
    // With records present an empty field offers the history, where without any it would show the
    // hot words.
    ASSERT_EQ(page->shownKind(), KPSearchController::History);
    platform::TableView* history = page->historyList()->tableList();
    EXPECT_FALSE(history->isHidden());
    EXPECT_EQ(history->numberOfRowsInSection(0), 2);
    EXPECT_DOUBLE_EQ(history->rectForRowAtIndexPath(platform::IndexPath::forRow(1, 0)).height(), 44);
    EXPECT_DOUBLE_EQ(history->rectForFooterInSection(0).height(), 44);

    // A history entry searches once and keeps the order.
    const int before = int(searches().size());
    // Row 1 is 夜, the older entry. Choosing it would expose any code that moved a chosen record to
    // the front.
    ASSERT_TRUE(TestDriver::tap(history->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->shownKind() == KPSearchController::ResultTable; }));
    testsupport::spin(100);
    // The short wait before this gives a second, unwanted request time to appear; setting the
    // field's text and handling the tap must not both search.
    EXPECT_EQ(searches().size(), before + 1);
    EXPECT_EQ(field()->text(), QStringLiteral("夜"));
    EXPECT_EQ(logic()->searchRecordArray(), (QStringList{QStringLiteral("the"), QStringLiteral("夜")}));

    // Clearing it deletes the file and brings the hot words back.
    page->searchBar()->setSearchKey(QString());
    ASSERT_EQ(page->shownKind(), KPSearchController::History);
    ASSERT_TRUE(TestDriver::tap(page->historyList()->clearButton()));
    EXPECT_TRUE(logic()->searchRecordArray().isEmpty());
    EXPECT_FALSE(QFile::exists(KPSearchRecordManager::filePath()));
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
}

TEST_F(SearchPageTest, AHotWordSearchesOnceAndLeavesTheHistory)
{
    ASSERT_NO_FATAL_FAILURE(open());
    platform::TableView* words = page->hotWordView()->tableList();
    ASSERT_TRUE(TestDriver::tap(words->cellForRowAtIndexPath(platform::IndexPath::forRow(7, 0))));
    EXPECT_EQ(field()->text(), QStringLiteral("江湖夜雨"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->shownKind() == KPSearchController::ResultTable; }));
    testsupport::spin(200);
    EXPECT_EQ(searches().size(), 1);
    EXPECT_EQ(rowNames(), QStringList{QStringLiteral("江湖夜雨")});
    // A hot word is searched without being recorded, unlike a text confirmed with the return key.
    EXPECT_TRUE(logic()->searchRecordArray().isEmpty());
}

TEST_F(SearchPageTest, SuggestionsShowUnderTheNoResultHeaderAndNothingShowsTheNoResultView)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // 科幻 matches no film but the reply brings five suggestions. They use the ordinary result table
    // under an added header 70 high, with neither pull-down refresh nor paging.
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("科幻")));
    EXPECT_EQ(rows(), 5);
    ASSERT_NE(page->tableList()->tableHeaderView(), nullptr);
    EXPECT_DOUBLE_EQ(page->tableList()->tableHeaderView()->frame().height(), 70);
    EXPECT_NE(TestDriver::findViewByText(QStringLiteral("对不起，未能找到相关影片"), page->tableList()), nullptr);
    EXPECT_FALSE(page->tableList()->bHeader());
    EXPECT_FALSE(page->tableList()->bFooter());

    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("夜")));
    // The table is reused between searches, so the header must be taken off again when real
    // results follow suggestions.
    EXPECT_EQ(page->tableList()->tableHeaderView(), nullptr);
    EXPECT_TRUE(page->tableList()->bHeader());

    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("无此片名"), KPSearchController::NoResult));
    EXPECT_TRUE(TestDriver::isShown(page->noResultView()));
    EXPECT_FALSE(TestDriver::isShown(page->tableList()));
    EXPECT_EQ(page->noResultView()->tipLabel1()->text(), QStringLiteral("没有检索到“无此片名”的相关内容!"));
}

// "Nothing found" is said only of a reply that holds no results; a reply that is no
// answer, or none at all, is a failure shown where the list goes, with its retry.
TEST_F(SearchPageTest, AFailedSearchIsNoNothingFoundAndOffersARetry)
{
    ASSERT_NO_FATAL_FAILURE(open());
    struct Case {
        QByteArray body;
        int httpStatus;
        const char* tip;  // the tip said beside, if any
    };
    // Covers an error status inside an HTTP 200, fields of the wrong type, hits of which none can
    // be shown, and bodies that are not JSON objects. A count of 1 with results [{}] is a failure
    // too, because the service did claim a hit.
    const Case cases[] = {
        {R"({"status": 500, "statusText": "服务繁忙"})", 200, "服务繁忙"},
        {R"({"status": "忙", "data": {"count": 0}})", 200, nullptr},
        {R"({"status": 200, "data": [1, 2]})", 200, nullptr},
        {R"({"status": 200, "data": {"count": 3, "results": "x"}})", 200, nullptr},
        {R"({"status": 200, "data": {"count": "三", "results": []}})", 200, nullptr},
        {R"({"status": 200, "data": {"count": 1, "results": [{}]}})", 200, nullptr},
        {R"({"status": 200, "data": {"count": 2, "results": [1, {}]}})", 200, nullptr},
        {R"({"status": 200, "data": {"count": 1, "results": [{"album_id": 12, "name": 12, "english_name": 12,
            "year": 12, "imdb_score": 12, "vert_image_240x330": 12, "categories": [12, 12], "stars": [12]}]}})",
         200, nullptr},
        {R"({"status": 200, "data": {"count": 1, "results": [{"album_id": 1001, "name": ["长河落日"]}]}})", 200,
         nullptr},
        {R"([])", 200, nullptr},
        {"", 200, nullptr},
        {"<html>", 502, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        overrideReply(QStringLiteral("album/search"), c.body, c.httpStatus);
        // The case's index is added to the text, giving 夜0, 夜1 and so on, so each round sets a
        // text different from the last.
        ASSERT_NO_FATAL_FAILURE(
            searchFor(QStringLiteral("夜") + QString::number(&c - cases), KPSearchController::Failed));
        EXPECT_FALSE(TestDriver::isShown(page->noResultView()));
        EXPECT_FALSE(TestDriver::isShown(page->tableList()));
        ASSERT_TRUE(page->statusView() && TestDriver::isShown(page->statusView()));
        // The failure view begins no higher than the content area, leaving the search bar above it
        // uncovered.
        EXPECT_GE(page->statusView()->frame().top(), KPSearchViewController::contentFrame().top());
        if (c.tip) {
            ASSERT_NE(page->alertMessageHUD(), nullptr);
            EXPECT_EQ(page->alertMessageHUD()->detailsLabelText(), QString::fromUtf8(c.tip));
        }
    }
    // The retry asks for the same text again, and its answer replaces the failure.
    ASSERT_TRUE(standIn().reset());
    overrideReply(QStringLiteral("album/search"), "<html>", 502);
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("夜"), KPSearchController::Failed));
    ASSERT_TRUE(standIn().reset());
    ASSERT_TRUE(TestDriver::tap(page->statusView()->reloadButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return page->shownKind() == KPSearchController::ResultTable; }));
    EXPECT_EQ(
        searches().last().toObject().value(QStringLiteral("params")).toObject().value(QStringLiteral("q")).toString(),
        QStringLiteral("夜"));
    EXPECT_EQ(rows(), 4);
    // Both outcomes are allowed: the page may have no status view, or keep one that is detached
    // from the view tree.
    EXPECT_FALSE(page->statusView() && page->statusView()->superview());
}

// A hit a row cannot show is left out and the rest shown; a list that is empty as the
// service sent it is "nothing found".
TEST_F(SearchPageTest, HitsWithoutAnIdOrANameAreLeftOut)
{
    ASSERT_NO_FATAL_FAILURE(open());
    // Of these entries only 1001 and "1004" survive. The others lack an id or a name, have id 0, a
    // blank name or are no object; "1003" differs from "1004" only in its id and its ftp image
    // address. The count of 5 disagrees with the list and does no harm.
    overrideReply(QStringLiteral("album/search"), R"({"status": 200, "data": {"count": 5, "results": [{},
        {"album_id": 1001, "name": "长河落日", "year": 2013, "imdb_score": "9.1", "categories": ["剧情", "家庭"]},
        {"name": "无编号"}, {"album_id": 0, "name": "零"}, {"album_id": 1002, "name": "  "}, 1,
        {"album_id": "1003", "name": 1917, "vert_image_240x330": "ftp://p.example/1.jpg"},
        {"album_id": "1004", "name": 1917}]}})");
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("夜")));
    // Numbers and strings are both accepted: the id "1004" is read from text and the name 1917
    // from a number. Below, the year 2013 likewise becomes a string.
    EXPECT_EQ(rowNames(), (QStringList{QStringLiteral("长河落日"), QStringLiteral("1917")}));
    const KPSearchInfoModel first = page->searchResultArray().first();
    EXPECT_EQ(first.year, QStringLiteral("2013"));
    EXPECT_EQ(first.imdb_score, QStringLiteral("9.1"));
    EXPECT_EQ(first.categoryArray, (QStringList{QStringLiteral("剧情"), QStringLiteral("家庭")}));

    overrideReply(QStringLiteral("album/search"), R"({"status": 200, "data": {"count": 0, "results": []}})");
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("夜雨"), KPSearchController::NoResult));
    EXPECT_FALSE(page->statusView() && page->statusView()->superview());
}

TEST_F(SearchPageTest, AFailedNextPageKeepsTheListAndSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("the")));
    // One body is well-formed JSON whose only hit is unusable, the other is no JSON at all and
    // comes with a 502. Both must be handled as a failed page rather than as the end of the list.
    for (const QByteArray& body :
         {QByteArray(R"({"status": 200, "data": {"count": 1, "results": [{}]}})"), QByteArray("<html>")}) {
        SCOPED_TRACE(body.toStdString());
        const int before = int(searches().size());
        overrideReply(QStringLiteral("album/search"), body, body.startsWith('<') ? 502 : 200);
        pullUp();
        ASSERT_TRUE(testsupport::waitUntil([&] { return searches().size() == before + 1 && !logic()->isSearching(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(page->shownKind(), KPSearchController::ResultTable);
        EXPECT_EQ(rows(), 10);
        // The footer must survive the failure so the same page can be asked for again, which the
        // loop's second round does.
        EXPECT_TRUE(page->tableList()->bFooter());
        EXPECT_FALSE(page->statusView() && page->statusView()->superview());
        ASSERT_NE(page->alertMessageHUD(), nullptr);
        EXPECT_FALSE(page->alertMessageHUD()->detailsLabelText().isEmpty());
        testsupport::spin(30);
    }
}

TEST_F(SearchPageTest, ARowOpensItsAlbumPage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("夜")));
    // Focus is given first so that the last check can show the tap on a row takes it away.
    field()->becomeFirstResponder();
    // Copied before the tap, so the comparison does not depend on what the page holds afterwards.
    const KPSearchInfoModel second = page->searchResultArray().at(1);
    ASSERT_TRUE(TestDriver::tap(page->tableList()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 0))));
    ASSERT_FALSE(KPRouter::trace().isEmpty());
    EXPECT_EQ(KPRouter::trace().last().route, QStringLiteral("album"));
    EXPECT_EQ(KPRouter::trace().last().args.value(QStringLiteral("album_id")).toString(), QString::number(second.album_id));
    EXPECT_FALSE(page->searchBar()->isFirstResponder());
}

TEST_F(SearchPageTest, AMemoryWarningUnderAnotherPageRebuildsTheSameResults)
{
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_NO_FATAL_FAILURE(searchFor(QStringLiteral("the")));
    const QStringList shown = rowNames();
    platform::NavigationController* stack = page->navigationController();
    // The page has to be covered by another one, since the warning drops the view of a page that
    // is not on show.
    stack->pushViewController(new KPViewController(), false);
    TestDriver::layoutAll();
    platform::ViewController::simulateMemoryWarning();
    // Runs the pending deleteLater() deletions now, so the old views are really gone and any
    // pointer still held to them would be noticed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(page->isViewLoaded());

    stack->popViewController(false);
    TestDriver::layoutAll();
    ASSERT_TRUE(page->isViewLoaded());
    // These checks come before any wait, so the rebuilt list is filled from results the page kept
    // and not from the repeated request. The accessors are called afresh because the earlier view
    // objects no longer exist.
    EXPECT_EQ(page->shownKind(), KPSearchController::ResultTable);
    EXPECT_EQ(field()->text(), QStringLiteral("the"));
    EXPECT_EQ(rowNames(), shown);
    // The text set again asks for its first page again, and the hot words are fetched anew.
    const QString hotWords = QStringLiteral("/v3/search_hotwords/array");
    ASSERT_TRUE(testsupport::waitUntil([&] { return searches().size() == 2 && standIn().requestCount(hotWords) >= 2; }));
    // The wait above accepts two or more requests, so that this line reports an extra one plainly
    // instead of a timeout.
    EXPECT_EQ(standIn().requestCount(hotWords), 2);
}

TEST_F(SearchPageTest, TypingInAnotherFieldIsNotASearch)
{
    ASSERT_NO_FATAL_FAILURE(open());
    auto* other = new platform::TextField(QRectF(0, 300, 200, 30));
    // The second field sits in the same page's view, so a search triggered by text changes in
    // general, and not by the bar's own field, would be caught.
    page->view()->addSubview(other);
    TestDriver::typeText(other, QStringLiteral("夜"));
    testsupport::spin(150);
    EXPECT_EQ(searches().size(), 0);
    EXPECT_EQ(page->shownKind(), KPSearchController::HotWords);
}

TEST_F(SearchPageTest, CancelSlidesTheBarOutAndClosesThePage)
{
    ASSERT_NO_FATAL_FAILURE(open());
    field()->becomeFirstResponder();
    ASSERT_TRUE(TestDriver::tap(page->rightBtn()));
    EXPECT_FALSE(page->searchBar()->isFirstResponder());
    // A right edge at 0 puts the whole bar beyond the left side, while the button leaves past the
    // right edge of the title area.
    EXPECT_DOUBLE_EQ(page->searchBar()->frame().right(), 0);
    EXPECT_GE(page->rightBtn()->frame().x(), page->titleView()->bounds().width());
    EXPECT_EQ(home->presentedViewController(), nullptr);
    EXPECT_TRUE(platform::Analytics::shared().names(platform::Analytics::Kind::PageEnd).contains(QStringLiteral("SearchView")));
}

// Device-pixel columns of the field's drawing where ink of a colour lies: red words and a
// blue caret.
struct Ink {
    // With no matching pixel, left stays at the largest int and right at -1, so right >= 0 tells
    // whether any ink was found. The first matching pixel replaces both.
    int left = std::numeric_limits<int>::max();
    int right = -1;
};
Ink inkOf(const QImage& drawn, bool red)
{
    Ink ink;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor p = drawn.pixelColor(x, y);
            // One strong channel with the other two weak counts as ink. Pure red (255, 0, 0)
            // passes, but its even blend with white, about (255, 128, 128), does not, so faint
            // smoothed edges are left out of the measure.
            const bool is = red ? p.red() > 120 && p.green() < 80 && p.blue() < 80
                                : p.blue() > 120 && p.red() < 80 && p.green() < 80;
            if (is) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

// As on a phone, the caret of the empty field stands just before the placeholder's
// first glyph, which lies where the first typed glyph goes.
TEST_F(SearchPageTest, TheCaretStandsJustBeforeThePlaceholderWhereTypingStarts)
{
    ASSERT_NO_FATAL_FAILURE(open());
    KPSearchBar* bar = page->searchBar();
    // Blue for the caret and red for typed text and placeholder let one picture be measured for
    // both.
    field()->setTintColor(QColor(0, 0, 255));
    field()->setTextColor(QColor(255, 0, 0));
    bar->labelPlaceholder()->setTextColor(QColor(255, 0, 0));
    ASSERT_TRUE(TestDriver::tap(field()));
    ASSERT_TRUE(bar->isFirstResponder());
    TestDriver::layoutAll();
    const platform::Window* window = bar->window();
    const QImage empty = window->renderView(field());
    const Ink placeholder = inkOf(empty, true);
    const Ink caret = inkOf(empty, false);
    // Without this check a caret that was not drawn would have right at -1 and pass the "stands
    // before" comparison below.
    ASSERT_GE(caret.right, 0);
    ASSERT_GE(placeholder.right, 0);
    EXPECT_LT(caret.right, placeholder.left);
    // Right before it: the caret's width of the glyph's ink at most.
    EXPECT_LE(placeholder.left - caret.right, 2 * empty.devicePixelRatio() + 1);

    // "输" is the placeholder's first glyph.
    TestDriver::typeText(field(), QStringLiteral("输"));
    TestDriver::layoutAll();
    EXPECT_TRUE(bar->labelPlaceholder()->isHidden());
    // The placeholder is hidden by now, so the red ink is the typed glyph. Using the same
    // character makes the left edges comparable to the pixel, as different glyphs have different
    // side margins.
    EXPECT_EQ(inkOf(window->renderView(field()), true).left, placeholder.left);
}

}  // namespace
