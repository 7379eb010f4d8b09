/*
 * Draws a centred row of dots, one per page, and turns a touch that ends in its left or right half
 * into a step of one page. The chosen page and the lit dot are stored apart, so with deferral on
 * the dot stays put until updateCurrentPageDisplay copies the chosen page over. The setters store
 * the new state and ask for a repaint, which drawRect does from that state alone.
 */
#include "platform/ui/views/PageControl.h"

#include "platform/ui/views/Touch.h"

#include <QPainter>

namespace platform {

PageControl::PageControl(const QRectF& frame, View* superview) : Control(frame, superview) {}

void PageControl::setNumberOfPages(int pages)
{
    m_pages = std::max(0, pages);
    // The inner max keeps the upper bound at 0 when there are no pages, as std::clamp needs low <=
    // high. Going from 5 pages to 3 with page 4 current gives page 2.
    m_current = std::clamp(m_current, 0, std::max(0, m_pages - 1));
    // The lit dot follows even with deferral on, since its old index may lie past the new count.
    m_displayed = m_current;
    updateVisibility();
    update();
}

void PageControl::setCurrentPage(int page)
{
    m_current = std::clamp(page, 0, std::max(0, m_pages - 1));
    if (!m_defers)
        m_displayed = m_current;
    update();
}

void PageControl::setHidesForSinglePage(bool on)
{
    m_hidesForSinglePage = on;
    updateVisibility();
}

void PageControl::updateVisibility()
{
    if (m_hidesForSinglePage)
        setHidden(m_pages < 2);
}

void PageControl::setPageIndicatorTintColor(const QColor& color)
{
    m_tint = color;
    update();
}

void PageControl::setCurrentPageIndicatorTintColor(const QColor& color)
{
    m_currentTint = color;
    update();
}

void PageControl::updateCurrentPageDisplay()
{
    m_displayed = m_current;
    update();
}

QSizeF PageControl::sizeForNumberOfPages(int pageCount) const
{
    if (pageCount <= 0)
        return QSizeF(0, 37);
    // n dots have n - 1 gaps: 3 pages need 3 * 7 + 2 * 9 = 39.
    return QSizeF(pageCount * kDotDiameter + (pageCount - 1) * kDotSpacing, 37);
}

QSizeF PageControl::sizeThatFits(const QSizeF&) const
{
    return sizeForNumberOfPages(m_pages);
}

void PageControl::endTracking(const Touch& touch)
{
    if (m_pages < 2)
        return;
    const QPointF p = touch.locationInView(this);
    if (!bounds().contains(p))
        return;
    const int before = m_current;
    // The middle of the control decides the direction, wherever the lit dot is. setCurrentPage
    // clamps a step past either end.
    if (p.x() < bounds().center().x())
        setCurrentPage(m_current - 1);
    else
        setCurrentPage(m_current + 1);
    // A touch at either end that changed nothing sends no event.
    if (m_current != before)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(QPainter* painter, const QRectF& rect)
{
    if (m_pages <= 0)
        return;
    const QSizeF size = sizeForNumberOfPages(m_pages);
    double x = rect.x() + (rect.width() - size.width()) / 2;
    const double y = rect.y() + (rect.height() - kDotDiameter) / 2;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < m_pages; ++i) {
        painter->setBrush(i == m_displayed ? m_currentTint : m_tint);
        painter->drawEllipse(QRectF(x, y, kDotDiameter, kDotDiameter));
        x += kDotDiameter + kDotSpacing;
    }
    painter->restore();
}

}  // namespace platform

#include "moc_PageControl.cpp"
