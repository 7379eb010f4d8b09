// The project side of the start benchmark: a program linked like the client (the
// platform and the system libraries), showing a window of twenty views with the view
// kit and writing its first frame at scale 2 into the PNG named by its argument.

#include "PeakMemory.h"

#include "platform/ui/Window.h"
#include "platform/ui/views/View.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    platform::Window window;
    window.setBackgroundColor(Qt::white);
    for (int i = 0; i < 20; ++i) {
        auto* view = new platform::View(QRectF(10, 10 + i * 27.5, 300, 24), &window);
        view->setBackgroundColor(QColor::fromHsl(i * 17, 160, 120));
    }
    window.makeKeyAndVisible();
    const bool saved = window.savePNG(QString::fromLocal8Bit(argv[1]));
    return saved && benchstart::writePeak(argv[1]) ? 0 : 1;
}
