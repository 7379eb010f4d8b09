/*
 * Paints the bar from the provider's colour, the application's style and the clock, and keeps the
 * painted result as an image for as long as these and the pixel size stay the same. Application
 * changes, a new provider and the timer only ask for a repaint; drawRect then works out the
 * colours and the time afresh and decides whether the kept image still fits. drawBar does the
 * painting for both the direct path and the kept image, so the two look alike.
 */
#include "platform/application/StatusBarView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageBands.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace platform {

namespace {

QString clockText()
{
    return Clock::currentDateTime().toString(QStringLiteral("HH:mm"));
}

void drawBar(QPainter* painter, const QRectF& b, const QColor& bar, const QColor& marks, const QString& time)
{
    painter->fillRect(b, bar);
    painter->setRenderHint(QPainter::Antialiasing);

    // Signal: five dots, four filled, then the network's name.
    painter->setPen(QPen(marks, 0.8));
    // The dots step by 6.5 from 5.5, so the last one spans 31.5 to 36.5 and ends before the text
    // at 40.
    for (int i = 0; i < 5; ++i) {
        painter->setBrush(i < 4 ? QBrush(marks) : QBrush(Qt::NoBrush));
        painter->drawEllipse(QRectF(5.5 + i * 6.5, 7.5, 5, 5));
    }
    // The interface's own face: the first frame then loads no second family for it.
    const QFont small = Font::systemFont(11);
    painter->setFont(small);
    painter->drawText(QRectF(40, 0, 60, b.height()), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Varn 4G"));

    painter->setFont(Font::boldSystemFont(12));
    painter->drawText(b, Qt::AlignCenter, time);

    // Battery: the case, its cap and a charge of about four fifths.
    const QRectF battery(b.width() - 31.5, 5.5, 24, 10);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(marks, 1));
    painter->drawRoundedRect(battery, 2, 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(marks);
    painter->drawRoundedRect(QRectF(battery.right() + 1, 8.5, 1.5, 4), 0.7, 0.7);
    // The charge is a fixed drawing, not a reading: inside a margin of 2 it is (24 - 4) * 0.8 = 16
    // wide, which matches the text below.
    painter->drawRect(QRectF(battery.left() + 2, battery.top() + 2, (battery.width() - 4) * 0.8, battery.height() - 4));
    painter->setPen(marks);
    painter->setFont(small);
    painter->drawText(QRectF(b.width() - 75, 0, 40, b.height()), Qt::AlignRight | Qt::AlignVCenter,
                      QStringLiteral("80%"));
}

}  // namespace

StatusBarView::StatusBarView(View* window)
    : View(QRectF(0, 0, window->bounds().width(), kHeight))
{
    setUserInteractionEnabled(false);
    // Across the window's top also when a landscape screen turns it.
    setAutoresizingMask(AutoresizingFlexibleWidth);
    window->addSubview(this);
    // Above whatever the window takes later (presented screens, alerts).
    if (auto* own = qobject_cast<Window*>(window))
        own->setFrontmostSubview(this);
    connect(&Application::shared(), &Application::statusBarChanged, this, [this] { followApplication(); });
    m_minuteTimer = new Timer(this);
    // A firing only asks for a repaint; while the HH:mm text is the same, drawRect can reuse the
    // kept pixels.
    connect(m_minuteTimer, &Timer::fired, this, [this] { setNeedsDisplay(); });
    m_minuteTimer->start(30.0, true);
    // The signal tells of later changes only, so the present state is taken over here once.
    followApplication();
}

StatusBarView::~StatusBarView() = default;

// Only red, green and blue are copied, so a half-transparent answer becomes opaque.
QColor StatusBarView::barColour() const
{
    const QColor colour = m_provider ? m_provider() : QColor();
    return colour.isValid() ? QColor(colour.red(), colour.green(), colour.blue()) : QColor(Qt::black);
}

QColor StatusBarView::contentColour(const QColor& colour)
{
    // With the default style a grey of 128 gives black marks and one of 127 white ones.
    const bool dark = Application::shared().statusBarStyle() == StatusBarStyle::Default && colour.lightnessF() > 0.5;
    return dark ? QColor(Qt::black) : QColor(Qt::white);
}

void StatusBarView::followApplication()
{
    setHidden(Application::shared().isStatusBarHidden());
    setNeedsDisplay();
}

void StatusBarView::layoutSubviews()
{
    View::layoutSubviews();
    if (View* parent = superview())
        setFrame(QRectF(0, 0, parent->bounds().width(), kHeight));
}

void StatusBarView::setColourProvider(std::function<QColor()> provider)
{
    // Nothing watches the provider's answer: when its colour changes later, the bar shows that at
    // its next repaint.
    m_provider = std::move(provider);
    setNeedsDisplay();
}

void StatusBarView::drawRect(QPainter* painter, const QRectF&)
{
    const QColor colour = barColour();
    const QColor content = contentColour(colour);
    const QString time = clockText();
    const QTransform device = painter->deviceTransform();
    const QRectF onDevice = device.mapRect(bounds());
    // Rounded to the nearest pixels, then compared with the exact rectangle: at a scale of 1.5 the
    // height 20 becomes 30 and fits, at 1.33 it becomes 26.6 and the bar is drawn directly.
    const QRect pixels = onDevice.toRect();
    const auto whole = [](double a, int b) { return std::abs(a - b) < 1e-3; };
    // Only a bar lying on whole device pixels, unturned, is kept as pixels.
    if (device.isRotating() || pixels.isEmpty() || !whole(onDevice.left(), pixels.left())
        || !whole(onDevice.top(), pixels.top()) || !whole(onDevice.width(), pixels.width())
        || !whole(onDevice.height(), pixels.height())) {
        drawBar(painter, bounds(), colour, content, time);
        return;
    }
    // The first call always draws, since a null image has size 0 x 0 and pixels is not empty here.
    // The size also stands for the scale, so a changed window scale draws the bar again.
    if (m_drawn.size() != pixels.size() || colour != m_drawnColour || content != m_drawnContent
        || time != m_drawnTime) {
        // Opaque, as the window's own pixels are: its text is drawn the same way there.
        m_drawn = QImage(pixels.size(), QImage::Format_RGB32);
        m_drawn.fill(colour);
        // This painter must end before the image is painted below, which the end of the block sees
        // to.
        QPainter drawn(&m_drawn);
        drawn.setRenderHints(painter->renderHints());
        // drawBar works in points: a 320 x 20 bar on 640 x 40 pixels is scaled by 2 both ways.
        drawn.scale(pixels.width() / bounds().width(), pixels.height() / bounds().height());
        drawBar(&drawn, bounds(), colour, content, time);
        m_drawnColour = colour;
        m_drawnContent = content;
        m_drawnTime = time;
    }
    drawOnDevicePixels(painter, pixels, m_drawn);
}

}  // namespace platform

#include "moc_StatusBarView.cpp"
