// The view tree's own costs: adding a view among few or many siblings, a layout
// request in a 200-view window, and frames of that window drawn by a graphics view as
// a display would: the first full frame and the frame after one label changed.

#include "BenchSupport.h"

#include "platform/ui/Window.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/View.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace platform;

// Arguments: siblings already there.
void BM_AddSubviewOnTop(benchmark::State& state)
{
    bench::application();
    View parent(QRectF(0, 0, 320, 568));
    for (int i = 0; i < state.range(0); ++i)
        new View(QRectF(0, i, 10, 10), &parent);
    parent.layoutIfNeeded();
    auto* view = new View(QRectF(0, 0, 10, 10));
    for (auto _ : state) {
        parent.addSubview(view);
        view->removeFromSuperview();
    }
    delete view;
}

void BM_InsertSubviewAtBack(benchmark::State& state)
{
    bench::application();
    View parent(QRectF(0, 0, 320, 568));
    for (int i = 0; i < state.range(0); ++i)
        new View(QRectF(0, i, 10, 10), &parent);
    parent.layoutIfNeeded();
    auto* view = new View(QRectF(0, 0, 10, 10));
    for (auto _ : state) {
        parent.insertSubview(view, 0);
        view->removeFromSuperview();
    }
    delete view;
}

// Twenty rows of a poster, a rounded badge, a title, a detail text and five dots
// each: 200 views under the window's root.
class Rows final {
public:
    explicit Rows(Window& window)
    {
        QImage poster(90, 120, QImage::Format_ARGB32_Premultiplied);
        poster.fill(QColor(120, 60, 40));
        poster.setDevicePixelRatio(2);
        for (int r = 0; r < 20; ++r) {
            auto* row = new View(QRectF(0, r * 28.4, 320, 28.4), &window);
            row->setBackgroundColor(r % 2 ? QColor(250, 250, 250) : QColor(240, 240, 240));
            new ImageView(poster, row);
            auto* badge = new View(QRectF(50, 4, 20, 20), row);
            badge->setBackgroundColor(QColor(230, 180, 40));
            badge->setCornerRadius(6);
            badge->setClipsToBounds(true);
            auto* title = new Label(QRectF(76, 2, 160, 14), row);
            title->setFont(title->font());
            title->setText(QStringLiteral("影片 %1 · 剧情 爱情 喜剧").arg(r));
            auto* detail = new Label(QRectF(76, 16, 160, 12), row);
            detail->setTextColor(QColor(120, 120, 120));
            detail->setText(QStringLiteral("更新至第 %1 集").arg(r + 3));
            m_labels.push_back(title);
            for (int i = 0; i < 5; ++i) {
                auto* dot = new View(QRectF(240 + i * 14, 10, 10, 10), row);
                dot->setBackgroundColor(QColor(200, 40, 40, 120 + i * 20));
            }
        }
    }
    Label* label(int i) const { return m_labels[size_t(i) % m_labels.size()]; }

private:
    std::vector<Label*> m_labels;
};

struct PaintedWindow {
    bench::DeviceRoot root;
    Window window;
    Rows rows{window};
    QGraphicsView view{window.scene()};

    PaintedWindow()
    {
        window.makeKeyAndVisible();
        view.setFixedSize(window.bounds().size().toSize());
        view.setSceneRect(window.bounds());
        view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view.show();
        window.layoutAll();
        view.viewport()->repaint();
        QCoreApplication::processEvents();
    }
};

void BM_LayoutRequestIn200ViewWindow(benchmark::State& state)
{
    PaintedWindow screen;
    int i = 0;
    for (auto _ : state) {
        screen.rows.label(i++)->setNeedsLayout();
        screen.window.layoutAll();
    }
}

void BM_FullFrameOf200ViewWindow(benchmark::State& state)
{
    PaintedWindow screen;
    for (auto _ : state) {
        screen.window.layoutAll();
        screen.view.viewport()->repaint();
    }
}

void BM_FrameAfterOneLabelChanged(benchmark::State& state)
{
    PaintedWindow screen;
    int i = 0;
    for (auto _ : state) {
        Label* label = screen.rows.label(i);
        label->setText(QStringLiteral("影片 %1 · 剧情 爱情 喜剧").arg(++i));
        // The layout pass and the repaint of what changed, as the event loop runs them.
        QCoreApplication::processEvents();
    }
}

}  // namespace

BENCHMARK(BM_AddSubviewOnTop)->ArgName("siblings")->Arg(10)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_InsertSubviewAtBack)->ArgName("siblings")->Arg(10)->Arg(10000)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_LayoutRequestIn200ViewWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullFrameOf200ViewWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAfterOneLabelChanged)->Unit(benchmark::kMicrosecond);
