#pragma once
// Shared helpers of the pull-to-refresh tests: an owner that loads (it records what it
// is told and keeps count of its outstanding requests), a window with a pulled table of
// film rows, and numeric drag helpers.

#include "ui/KPPulledTableView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/Window.h"
#include "platform/ui/lists/TableViewCell.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/views/Label.h"
#include "tests/ui/UiTestSupport.h"

#include <QCoreApplication>
#include <QEvent>

namespace pulltest {

inline const QString kHeaderNormal = QStringLiteral("下拉刷新");
inline const QString kHeaderPulling = QStringLiteral("松开即可刷新");
inline const QString kLoading = QStringLiteral("加载中...");
inline const QString kFooterNormal = QStringLiteral("上拉加载更多");
inline const QString kFooterPulling = QStringLiteral("松开即可加载更多");

// The screen behind a paged list: its rows, what it was told, and its requests.
class Owner : public platform::TableViewDelegate,
              public platform::TableViewDataSource,
              public LumoPulledTableViewDelegate {
public:
    int rows = 20;
    QList<int> begins;                // directions, in the order received
    int outstanding = 0;              // requests started and not finished
    int mostOutstanding = 0;
    int beginsSeenInEndOfDrag = -1;   // begins received when the end of a drag reached the owner
    int scrolls = 0;
    QStringList headerTextsWhileScrolling;
    KPPulledTableView* table = nullptr;

    int numberOfRowsInSection(platform::TableView*, int) override { return rows; }
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override
    {
        auto* cell = tableView->dequeueReusableCell(QStringLiteral("row"), indexPath);
        cell->textLabel()->setText(QStringLiteral("影片 %1").arg(indexPath.row));
        return cell;
    }
    void beginToLoadData(int direction) override
    {
        begins << direction;
        ++outstanding;
        mostOutstanding = std::max(mostOutstanding, outstanding);
    }
    void scrollViewDidScroll(platform::ScrollView*) override
    {
        ++scrolls;
        if (table && table->refreshHeaderView()) {
            const QString text = table->refreshHeaderView()->statusLabel()->text();
            if (headerTextsWhileScrolling.isEmpty() || headerTextsWhileScrolling.last() != text)
                headerTextsWhileScrolling << text;
        }
    }
    void scrollViewDidEndDragging(platform::ScrollView*, bool) override { beginsSeenInEndOfDrag = int(begins.size()); }

    // The request ends: a first page replaces the rows, a next page adds some.
    void finishLoad(int direction, int newRows = 20)
    {
        rows = direction == 0 ? newRows : rows + newRows;
        --outstanding;
        table->reloadData();
        table->finishReloading();
    }
};

class PullTest : public uitest::UiTest {
protected:
    void SetUp() override
    {
        uitest::UiTest::SetUp();
        window = new platform::Window();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        uitest::UiTest::TearDown();
    }

    // A full-screen list; with open insets it rests 64 points down, as under the bar.
    KPPulledTableView* makeTable(bool openInsets = false, int rows = 20)
    {
        owner.rows = rows;
        table = new KPPulledTableView(QRectF(0, 0, 320, 568));
        owner.table = table;
        table->registerClass<platform::TableViewCell>(QStringLiteral("row"));
        table->setPulledDelegate(&owner);
        table->setDelegate(&owner);
        table->setDataSource(&owner);
        window->addSubview(table);
        // Rows first: under empty content any scroll would ask the footer for a page.
        table->reloadData();
        if (openInsets) {
            table->setOpenInsets(true);
            table->setContentInset(platform::EdgeInsets(64, 0, 0, 0));
            table->setContentOffset(QPointF(0, -64));
        }
        table->setFooterView();
        return table;
    }

    static void dragTo(platform::ScrollView* scrollView, double y)
    {
        if (!scrollView->isDragging())
            scrollView->beginDrag();
        scrollView->dragTo(QPointF(0, y));
    }
    static void pullAndRelease(platform::ScrollView* scrollView, double y)
    {
        dragTo(scrollView, y);
        scrollView->endDrag();
    }
    // One turn of the event loop.
    static void turn() { QCoreApplication::processEvents(); }

    platform::Window* window = nullptr;
    KPPulledTableView* table = nullptr;
    Owner owner;
};

}  // namespace pulltest
