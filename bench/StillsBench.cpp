// The photo browser's frames as the user waits for them: turning by one still whose
// neighbours are decoded already (tiling, the memory window, the page set-up, layout
// and the repaint of the window), and one step of a pinch on a 640 x 1136 still (the
// zoom, the page's layout and the repaint). Both draw through a graphics view as a
// display would. Left out: decoding (done before, as for decoded neighbours) and the
// network.

#include "BenchSupport.h"

#include "album/photos/YqPhoto.h"
#include "album/photos/YqPhotoBrowser.h"
#include "album/photos/YqZoomingScrollView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/lists/ScrollView.h"

#include <QCoreApplication>
#include <QGraphicsView>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Stills already decoded, as the album page's photos are once loaded.
class Stills final : public YqPhotoBrowserDelegate {
public:
    explicit Stills(int count)
    {
        for (int i = 0; i < count; ++i) {
            QImage image(640, 1136, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            QLinearGradient wash(0, 0, 640, 1136);
            wash.setColorAt(0, QColor::fromHsv(i * 37 % 360, 140, 200));
            wash.setColorAt(1, QColor::fromHsv((i * 37 + 120) % 360, 160, 60));
            painter.fillRect(image.rect(), wash);
            painter.end();
            m_photos.append(YqPhoto::photoWithImage(image));
        }
    }
    quint64 numberOfPhotosInPhotoBrowser(YqPhotoBrowser*) override { return quint64(m_photos.size()); }
    std::shared_ptr<YqPhoto> photoBrowser_photoAtIndex(YqPhotoBrowser*, quint64 index) override
    {
        return m_photos.value(qsizetype(index));
    }

private:
    QList<std::shared_ptr<YqPhoto>> m_photos;
};

// A browser shown full screen in a window drawn by a graphics view.
struct ShownBrowser {
    bench::DeviceRoot root;
    Stills stills{12};
    platform::Window window;
    YqPhotoBrowser* browser = new YqPhotoBrowser(&stills);
    QGraphicsView view{window.scene()};

    ShownBrowser()
    {
        platform::Testing::setInstantAnimations(true);
        browser->setDisplayActionButton(false);
        browser->setEnableGrid(false);
        browser->setCurrentPhotoIndex(5);
        window.setRootViewController(new platform::NavigationController(browser));
        window.makeKeyAndVisible();
        view.setFixedSize(window.bounds().size().toSize());
        view.setSceneRect(window.bounds());
        view.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        view.show();
        settle();
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            window.layoutAll();
        }
        view.viewport()->repaint();
    }
};

void BM_TurnByOneStillWithDecodedNeighbours(benchmark::State& state)
{
    ShownBrowser shown;
    platform::ScrollView* paging = shown.browser->pagingScrollView();
    const double page = paging->bounds().width();
    quint64 index = 5;
    for (auto _ : state) {
        index = index == 5 ? 6 : 5;
        paging->setContentOffset(QPointF(page * double(index), 0));
        // The end notifications of neighbours made ready again, then the frame.
        QCoreApplication::processEvents();
        shown.window.layoutAll();
        shown.view.viewport()->repaint();
    }
    if (shown.browser->currentIndex() != index)
        state.SkipWithError("the browser did not turn");
}

void BM_PinchStepOnA1136PixelStill(benchmark::State& state)
{
    ShownBrowser shown;
    YqZoomingScrollView* page = shown.browser->pageDisplayedAtIndex(5);
    if (!page) {
        state.SkipWithError("no page");
        return;
    }
    const QPointF middle(160, 284);
    page->beginPinch(middle - QPointF(50, 0), middle + QPointF(50, 0));
    int step = 0;
    for (auto _ : state) {
        // Fingers spreading and closing between 100 and 300 points apart.
        const double span = 100 + 10 * double(step % 40 < 20 ? step % 20 : 20 - step % 20);
        ++step;
        page->movePinch(middle - QPointF(span / 2, 0), middle + QPointF(span / 2, 0));
        shown.window.layoutAll();
        shown.view.viewport()->repaint();
    }
    page->endPinch();
}

}  // namespace

BENCHMARK(BM_TurnByOneStillWithDecodedNeighbours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PinchStepOnA1136PixelStill)->Unit(benchmark::kMicrosecond);
