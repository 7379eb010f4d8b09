// Long lists against short ones: one scroll step and one reload of a table and of a
// collection view with 10,000 rows (items) against the same views with 20, on a shown
// window. A step moves the content by 11 points (a cell enters or leaves every few
// steps) and runs the layout pass the window would run before its next frame; the
// steps go down and back up over 400 points near the top or near the end, so both
// sides do the same work. The "painted" variants also repaint the window through a
// graphics view, as a display would. The "estimated" reloads give the list an estimated
// row height (item size) off the answered ones, so a reload asks only the sizes down to
// the visible area.

#include "BenchSupport.h"

#include "platform/ui/Window.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewCell.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/Label.h"

#include <QCoreApplication>
#include <QGraphicsView>

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

namespace {

using namespace platform;

constexpr double kStep = 11;
constexpr double kSweep = 400;

// Rows with a title each, of the table's row height or (answered) of three heights the
// delegate gives, as the catalogue's lists have.
class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    Rows(int count, bool answered) : m_count(count), m_answered(answered) {}
    int numberOfRowsInSection(TableView*, int) override { return m_count; }
    TableViewCell* cellForRowAtIndexPath(TableView* table, const IndexPath& ip) override
    {
        TableViewCell* cell = table->dequeueReusableCell(QStringLiteral("row"), ip);
        cell->textLabel()->setText(QStringLiteral("第 %1 行").arg(ip.row));
        return cell;
    }
    double heightForRowAtIndexPath(TableView* table, const IndexPath& ip) override
    {
        return m_answered ? 44 + (ip.row % 3) * 16 : TableViewDelegate::heightForRowAtIndexPath(table, ip);
    }

private:
    int m_count;
    bool m_answered;
};

class PosterCell : public CollectionViewCell {
public:
    PosterCell()
    {
        m_title = new Label(QRectF(0, 0, 90, 20), contentView());
        contentView()->setBackgroundColor(QColor(40, 40, 40));
    }
    Label* title() const { return m_title; }

private:
    Label* m_title;
};

class Items : public CollectionViewDataSource, public CollectionViewDelegate {
public:
    Items(int count, bool answered) : m_count(count), m_answered(answered) {}
    int numberOfItemsInSection(CollectionView*, int) override { return m_count; }
    CollectionViewCell* cellForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        auto* cell = static_cast<PosterCell*>(view->dequeueReusableCell(QStringLiteral("poster"), ip));
        cell->title()->setText(QStringLiteral("第 %1 部").arg(ip.item()));
        return cell;
    }
    std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView* view, const IndexPath& ip) override
    {
        return m_answered ? std::optional<QSizeF>(QSizeF(90, 150)) : CollectionViewDelegate::sizeForItemAtIndexPath(view, ip);
    }

private:
    int m_count;
    bool m_answered;
};

// A shown window holding the list, optionally with a graphics view drawing it.
struct Screen {
    bench::DeviceRoot root;
    Window window;
    std::unique_ptr<QGraphicsView> view;

    explicit Screen(bool painted)
    {
        window.makeKeyAndVisible();
        if (painted) {
            view = std::make_unique<QGraphicsView>(window.scene());
            view->setFixedSize(window.bounds().size().toSize());
            view->setSceneRect(window.bounds());
            view->show();
        }
    }
    void frame()
    {
        window.layoutAll();
        if (view)
            QCoreApplication::processEvents();
    }
};

// The offset of each step, sweeping down and up over kSweep points from start.
class Sweep {
public:
    explicit Sweep(double start) : m_start(start), m_y(start) {}
    double next()
    {
        m_y += m_down ? kStep : -kStep;
        if (m_y >= m_start + kSweep || m_y <= m_start)
            m_down = !m_down;
        return m_y;
    }

private:
    double m_start;
    double m_y;
    bool m_down = true;
};

double sweepStart(const ScrollView& list, bool nearEnd)
{
    return nearEnd ? list.maximumContentOffset().y() - kSweep - kStep : 0;
}

// Arguments: rows, near the end (0/1), painted (0/1), sizes answered by the delegate (0/1).
void BM_TableScrollStep(benchmark::State& state)
{
    Screen screen(state.range(2) != 0);
    Rows rows(int(state.range(0)), state.range(3) != 0);
    auto* table = new TableView(screen.window.bounds());
    table->registerClass<TableViewCell>(QStringLiteral("row"));
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen.window.addSubview(table);
    table->reloadData();
    Sweep sweep(sweepStart(*table, state.range(1) != 0));
    table->setContentOffset(QPointF(0, sweep.next()));
    screen.frame();
    for (auto _ : state) {
        table->setContentOffset(QPointF(0, sweep.next()));
        screen.frame();
    }
    state.counters["cells"] = double(table->visibleCells().size());
}

void tableReload(benchmark::State& state, bool answered, double estimate)
{
    Screen screen(state.range(1) != 0);
    Rows rows(int(state.range(0)), answered);
    auto* table = new TableView(screen.window.bounds());
    table->registerClass<TableViewCell>(QStringLiteral("row"));
    table->setEstimatedRowHeight(estimate);
    table->setDataSource(&rows);
    table->setDelegate(&rows);
    screen.window.addSubview(table);
    table->reloadData();
    table->setContentOffset(QPointF(0, 300));
    screen.frame();
    for (auto _ : state) {
        table->reloadData();
        screen.frame();
    }
}

// Arguments: rows, painted (0/1), sizes answered by the delegate (0/1).
void BM_TableReload(benchmark::State& state)
{
    tableReload(state, state.range(2) != 0, 0);
}

// Arguments: rows, painted (0/1); the delegate answers every size.
void BM_TableReloadEstimated(benchmark::State& state)
{
    tableReload(state, true, 56);
}

CollectionView* makeGrid(Screen& screen, Items& items, QSizeF estimate = QSizeF())
{
    auto* layout = new CollectionViewFlowLayout();
    layout->setItemSize(QSizeF(90, 150));
    layout->setEstimatedItemSize(estimate);
    layout->setSectionInset(EdgeInsets{10, 10, 10, 10});
    auto* grid = new CollectionView(screen.window.bounds(), layout);
    grid->registerClass<PosterCell>(QStringLiteral("poster"));
    grid->setDataSource(&items);
    grid->setDelegate(&items);
    screen.window.addSubview(grid);
    grid->reloadData();
    return grid;
}

void BM_CollectionScrollStep(benchmark::State& state)
{
    Screen screen(state.range(2) != 0);
    Items items(int(state.range(0)), state.range(3) != 0);
    CollectionView* grid = makeGrid(screen, items);
    Sweep sweep(sweepStart(*grid, state.range(1) != 0));
    grid->setContentOffset(QPointF(0, sweep.next()));
    screen.frame();
    for (auto _ : state) {
        grid->setContentOffset(QPointF(0, sweep.next()));
        screen.frame();
    }
    state.counters["cells"] = double(grid->visibleCells().size());
}

void collectionReload(benchmark::State& state, bool answered, QSizeF estimate)
{
    Screen screen(state.range(1) != 0);
    Items items(int(state.range(0)), answered);
    CollectionView* grid = makeGrid(screen, items, estimate);
    grid->setContentOffset(QPointF(0, 300));
    screen.frame();
    for (auto _ : state) {
        grid->reloadData();
        screen.frame();
    }
}

void BM_CollectionReload(benchmark::State& state)
{
    collectionReload(state, state.range(2) != 0, QSizeF());
}

void BM_CollectionReloadEstimated(benchmark::State& state)
{
    collectionReload(state, true, QSizeF(90, 140));
}

}  // namespace

BENCHMARK(BM_TableScrollStep)
    ->ArgNames({"rows", "end", "painted", "answered"})
    ->ArgsProduct({{20, 10000}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableReload)
    ->ArgNames({"rows", "painted", "answered"})
    ->ArgsProduct({{20, 10000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableReloadEstimated)
    ->ArgNames({"rows", "painted"})
    ->ArgsProduct({{20, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectionScrollStep)
    ->ArgNames({"items", "end", "painted", "answered"})
    ->ArgsProduct({{20, 10000}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectionReload)
    ->ArgNames({"items", "painted", "answered"})
    ->ArgsProduct({{20, 10000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectionReloadEstimated)
    ->ArgNames({"items", "painted"})
    ->ArgsProduct({{20, 10000}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
