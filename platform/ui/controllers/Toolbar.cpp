/*
 * Places bar button items in a row and paints the strip behind them. setItems swaps the item views
 * in the tree and asks for a layout, and layoutSubviews adds up the fixed widths first, then sets
 * the views from left to right. Items and views are held through guarded pointers, so one deleted
 * elsewhere drops out of items() and of the next layout.
 */
#include "platform/ui/controllers/Toolbar.h"

#include "platform/ui/controllers/BarButtonItem.h"

#include <QPainter>

namespace platform {

namespace {
constexpr double kMargin = 12;
constexpr double kSpacing = 8;
}  // namespace

Toolbar::Toolbar(const QRectF& frame, View* superview) : View(frame, superview)
{
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleTopMargin);
}

QList<BarButtonItem*> Toolbar::items() const
{
    QList<BarButtonItem*> out;
    for (const auto& i : m_items)
        if (i)
            out.append(i);
    return out;
}

void Toolbar::setItems(const QList<BarButtonItem*>& items, bool)
{
    // A view that has moved to another superview since then stays there; removing it would take it
    // from its new place.
    for (const auto& v : m_shownViews)
        if (v && v->superview() == this)
            v->removeFromSuperview();
    m_shownViews.clear();
    m_items.clear();
    const QColor tint = tintColor();
    for (BarButtonItem* item : items) {
        if (!item)
            continue;
        m_items.append(item);
        item->setBarTintColor(tint);
        if (View* v = item->barView()) {
            addSubview(v);
            m_shownViews.append(v);
        }
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::setTintColor(const QColor& color)
{
    View::setTintColor(color);
    const QColor tint = tintColor();
    for (BarButtonItem* item : items())
        item->setBarTintColor(tint);
}

void Toolbar::setBarTintColor(const QColor& color)
{
    m_barTint = color;
    update();
}

void Toolbar::setBackgroundImage(const QImage& image)
{
    m_background = image;
    update();
}

QSizeF Toolbar::sizeThatFits(const QSizeF& size) const
{
    // Asked with (0, 100), the answer is the current width by 44: the height passed in has no
    // effect.
    return QSizeF(size.width() > 0 ? size.width() : bounds().width(), kHeight);
}

void Toolbar::layoutSubviews()
{
    const QRectF b = bounds();
    const QList<BarButtonItem*> list = items();
    double fixed = 0;
    int flexible = 0;
    int gaps = 0;
    for (int i = 0; i < list.size(); ++i) {
        BarButtonItem* item = list[i];
        if (item->isFlexibleSpace()) {
            ++flexible;
        } else if (item->isFixedSpace()) {
            fixed += item->width();
        } else if (View* v = item->barView()) {
            fixed += v->frame().width();
            if (i > 0)
                ++gaps;
        }
    }
    // In a bar 320 wide, a 40 wide view, a flexible space and a 60 wide view leave 320 - 24 - 100
    // - 8 = 188. The views land at x = 12 and x = 248, so the second ends at 308, the right
    // margin.
    const double free = b.width() - 2 * kMargin - fixed - gaps * kSpacing;
    // With too many items free is negative; flexible spaces then collapse to zero instead of
    // pulling later items back over earlier ones.
    const double flexWidth = flexible > 0 ? std::max(0.0, free / flexible) : 0;
    double x = kMargin;
    bool first = true;
    for (BarButtonItem* item : list) {
        if (item->isFlexibleSpace()) {
            x += flexWidth;
            continue;
        }
        if (item->isFixedSpace()) {
            x += item->width();
            continue;
        }
        View* v = item->barView();
        if (!v)
            continue;
        if (!first)
            x += kSpacing;
        const QRectF f = v->frame();
        v->setFrame(QRectF(x, (b.height() - f.height()) / 2, f.width(), f.height()));
        x += f.width();
        first = false;
    }
}

void Toolbar::drawRect(QPainter* painter, const QRectF& rect)
{
    if (!m_background.isNull()) {
        painter->drawImage(rect, m_background);
        return;
    }
    QColor fill = m_barTint.isValid() ? m_barTint : QColor(248, 248, 248);
    // The alpha is scaled, not replaced: an opaque fill becomes 0.92 and a tint at 0.5 becomes
    // 0.46.
    if (m_translucent)
        fill.setAlphaF(fill.alphaF() * 0.92f);
    painter->fillRect(rect, fill);
    painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), 0.5), QColor(178, 178, 178));
}

}  // namespace platform

#include "moc_Toolbar.cpp"
