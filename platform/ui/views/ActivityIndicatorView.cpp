/*
 * Draws a ring of fading spokes and turns it with a step counter. A timer made on the first start
 * moves the counter on and asks for a repaint; drawing reads the counter, the colour and the
 * style. Starting and stopping also drive visibility.
 */
#include "platform/ui/views/ActivityIndicatorView.h"

#include <QPainter>

#include <cmath>

namespace platform {

namespace {
constexpr int kSpokes = 12;

double sideFor(ActivityIndicatorView::Style style)
{
    return style == ActivityIndicatorView::Style::WhiteLarge ? 37 : 20;
}
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style, View* superview)
    : View(QRectF(0, 0, sideFor(style), sideFor(style)), superview), m_style(style)
{
    m_color = style == Style::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
    setUserInteractionEnabled(false);
    // Nothing spins yet and m_hidesWhenStopped starts true, so the view starts hidden.
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    delete m_timer;
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(Style style)
{
    m_style = style;
    // The view grows or shrinks around its centre: centred at 50, a side of 20 spans 40 to 60 and
    // one of 37 spans 31.5 to 68.5.
    const QRectF f = frame();
    setFrame(QRectF(f.center().x() - sideFor(style) / 2, f.center().y() - sideFor(style) / 2, sideFor(style),
                    sideFor(style)));
    update();
}

void ActivityIndicatorView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void ActivityIndicatorView::setHidesWhenStopped(bool on)
{
    m_hidesWhenStopped = on;
    // While spinning, the flag only waits for stopAnimating().
    if (!m_animating)
        setHidden(on);
}

void ActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    if (!m_timer) {
        m_timer = new Timer();
        // Connected once, with the timer, so restarts don't advance the step twice.
        connect(m_timer, &Timer::fired, this, [this] {
            m_step = (m_step + 1) % kSpokes;
            update();
        });
    }
    m_timer->start(1.0 / kSpokes, true);
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_timer)
        m_timer->stop();
    if (m_hidesWhenStopped)
        setHidden(true);
}

QSizeF ActivityIndicatorView::sizeThatFits(const QSizeF&) const
{
    return QSizeF(sideFor(m_style), sideFor(m_style));
}

void ActivityIndicatorView::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QPointF c = rect.center();
    const double r = std::min(rect.width(), rect.height()) / 2;
    const double width = std::max(1.5, r / 4.5);
    for (int i = 0; i < kSpokes; ++i) {
        QColor col = m_color;
        // Adding kSpokes keeps the remainder from going negative: step 2 and spoke 11 give age 3,
        // so alpha 0.79.
        const int age = (m_step - i + kSpokes) % kSpokes;
        col.setAlphaF(float(1.0 - age * 0.07));
        QPen pen(col, width, Qt::SolidLine, Qt::RoundCap);
        painter->setPen(pen);
        const double a = 2 * M_PI * i / kSpokes - M_PI / 2;
        // The outer end stops half a pen width short, so the round cap stays within the radius.
        painter->drawLine(QPointF(c.x() + std::cos(a) * r * 0.5, c.y() + std::sin(a) * r * 0.5),
                          QPointF(c.x() + std::cos(a) * (r - width / 2), c.y() + std::sin(a) * (r - width / 2)));
    }
    painter->restore();
}

}  // namespace platform

#include "moc_ActivityIndicatorView.cpp"
