/*
 * Shows columns of rows side by side, one row of each selected and centred in the middle band.
 * Counts come from the data source; titles, views, sizes and notice of a turn go through the
 * delegate. The selection per component drives both layoutSubviews, which places the delegate's
 * row views, and drawRect, which draws titles for rows without one. Drags and taps go through
 * turnBy to selectRow, which clamps the row. Changed data shows after a reload, which brings
 * selections and row views back in line.
 */
#include "platform/ui/PickerView.h"

#include "platform/ui/Font.h"
#include "platform/ui/Touch.h"

#include <QPainter>

namespace platform {

QString PickerViewDelegate::titleForRow(PickerView*, int, int)
{
    return {};
}
View* PickerViewDelegate::viewForRow(PickerView*, int, int, View*)
{
    return nullptr;
}
double PickerViewDelegate::rowHeightForComponent(PickerView*, int)
{
    return 44;
}
double PickerViewDelegate::widthForComponent(PickerView*, int)
{
    return -1;
}
void PickerViewDelegate::didSelectRow(PickerView*, int, int) {}

namespace {
// The component sits in the upper 32 bits and the row in the lower: component 2, row 5 is
// 0x200000005. Going through quint32 keeps a negative row from spilling into the component's half.
// reloadComponent and layoutSubviews take the key apart again in the same way.
quint64 rowKey(int row, int component)
{
    return (quint64(quint32(component)) << 32) | quint32(row);
}
}  // namespace

PickerView::PickerView(const QRectF& frame, View* superview)
    : View(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, 216)) : frame, superview)
{
    // Row views are laid out for the whole list, so those far from the selection lie outside the
    // bounds and must be cut off.
    setClipsToBounds(true);
}

void PickerView::setDataSource(PickerViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    m_delegate = delegate;
    // The delegate is asked for its row views within this call, so it must be ready to answer
    // before it is set.
    reloadAllComponents();
}

int PickerView::numberOfComponents() const
{
    return m_dataSource ? std::max(0, m_dataSource->numberOfComponentsInPickerView(const_cast<PickerView*>(this))) : 0;
}

int PickerView::numberOfRowsInComponent(int component) const
{
    if (!m_dataSource || component < 0 || component >= numberOfComponents())
        return 0;
    return std::max(0, m_dataSource->numberOfRowsInComponent(const_cast<PickerView*>(this), component));
}

void PickerView::reloadAllComponents()
{
    const int n = numberOfComponents();
    // Sized before the reloads, as reloadComponent ignores a component without an entry here. A
    // new component starts at row 0; the others keep their selection, subject to the clamp there.
    while (m_selected.size() < n)
        m_selected.append(0);
    while (m_selected.size() > n)
        m_selected.removeLast();
    for (int c = 0; c < n; ++c)
        reloadComponent(c);
}

void PickerView::reloadComponent(int component)
{
    if (component < 0 || component >= m_selected.size())
        return;
    const int rows = numberOfRowsInComponent(component);
    // The selection moves to the nearest row left: row 9 of a list now 4 long becomes 3. An empty
    // list is handled apart, since clamp needs an upper bound not below the lower one.
    m_selected[component] = rows == 0 ? 0 : std::clamp(m_selected[component], 0, rows - 1);
    for (auto it = m_rowViews.begin(); it != m_rowViews.end();) {
        if (int(it.key() >> 32) == component) {
            // The picker deletes the row views it was given, so a delegate must not keep using one
            // after a reload.
            delete it.value();
            it = m_rowViews.erase(it);
        } else {
            ++it;
        }
    }
    if (m_delegate) {
        for (int r = 0; r < rows; ++r) {
            // Asked for each row of the component, not just the visible ones, and with no old view
            // to reuse. A null answer leaves the row to drawRect and its title.
            View* v = m_delegate->viewForRow(this, r, component, nullptr);
            if (v) {
                if (!v->parent())
                    v->setParent(this);
                addSubview(v);
                m_rowViews.insert(rowKey(r, component), v);
            }
        }
    }
    setNeedsLayout();
    update();
}

int PickerView::selectedRowInComponent(int component) const
{
    // -1 tells an empty or unknown component from a selection of row 0.
    if (component < 0 || component >= m_selected.size() || numberOfRowsInComponent(component) == 0)
        return -1;
    return m_selected[component];
}

// Does not tell the delegate; turnBy does that for the user's turns. A row out of range goes to
// the nearest end.
void PickerView::selectRow(int row, int component, bool)
{
    if (component < 0 || component >= m_selected.size())
        return;
    const int rows = numberOfRowsInComponent(component);
    if (rows == 0)
        return;
    m_selected[component] = std::clamp(row, 0, rows - 1);
    setNeedsLayout();
    // Laid out at once, so the row views already have their new frames when this returns.
    layoutIfNeeded();
    update();
}

View* PickerView::viewForRow(int row, int component) const
{
    return m_rowViews.value(rowKey(row, component));
}

void PickerView::turnBy(int rows, int component)
{
    const int before = selectedRowInComponent(component);
    if (before < 0)
        return;
    selectRow(before + rows, component);
    // Compared after clamping, so a turn past the end that changes nothing is not reported: at the
    // last row, turning by 2 more stays silent.
    if (selectedRowInComponent(component) != before && m_delegate)
        m_delegate->didSelectRow(this, selectedRowInComponent(component), component);
}

double PickerView::rowHeight(int component) const
{
    const double h = m_delegate ? m_delegate->rowHeightForComponent(const_cast<PickerView*>(this), component) : 44;
    // Never zero or negative, as the touch handlers divide by it.
    return h > 0 ? h : 44;
}

QRectF PickerView::componentRect(int component) const
{
    const int n = numberOfComponents();
    const QRectF b = bounds();
    if (n <= 0)
        return QRectF();
    double x = b.x();
    double w = b.width() / n;
    for (int c = 0; c <= component; ++c) {
        double cw = m_delegate ? m_delegate->widthForComponent(const_cast<PickerView*>(this), c) : -1;
        // A component without a width of its own takes an equal share of the whole, not of what is
        // left. With bounds 320 wide and two components, the first asking for 100, the second
        // starts at 100 and is 160 wide.
        if (cw <= 0)
            cw = b.width() / n;
        if (c == component)
            w = cw;
        else
            x += cw;
    }
    return QRectF(x, b.y(), w, b.height());
}

void PickerView::touchesBegan(const Touch& touch)
{
    const QPointF p = touch.locationInView(this);
    m_trackComponent = -1;
    for (int c = 0; c < numberOfComponents(); ++c)
        if (componentRect(c).contains(p))
            m_trackComponent = c;
    m_trackY = p.y();
}

void PickerView::touchesMoved(const Touch& touch)
{
    if (m_trackComponent < 0)
        return;
    const double h = rowHeight(m_trackComponent);
    const double y = touch.locationInView(this).y();
    // Truncated toward zero, so less than a full row turns nothing yet. Moving the finger up gives
    // a positive count and turns to later rows.
    const int steps = int((m_trackY - y) / h);
    if (steps != 0) {
        // The starting point moves on by the rows turned and the rest is carried over: with rows
        // of 44, a drag of 100 turns 2 rows and leaves 12 towards the next.
        m_trackY -= steps * h;
        turnBy(steps, m_trackComponent);
    }
}

void PickerView::touchesEnded(const Touch& touch)
{
    if (m_trackComponent < 0)
        return;
    // A tap above or below the middle band turns one row that way.
    const double h = rowHeight(m_trackComponent);
    const QPointF p = touch.locationInView(this);
    if (std::abs(p.y() - m_trackY) < 4) {
        const double dy = p.y() - bounds().center().y();
        // A tap inside the middle band does nothing. Outside it the distance is rounded to whole
        // rows: with rows of 44, a tap 60 below the centre turns 1 row and one 80 below turns 2.
        if (std::abs(dy) > h / 2)
            turnBy(int(std::round(dy / h)), m_trackComponent);
    }
    m_trackComponent = -1;
}

QSizeF PickerView::sizeThatFits(const QSizeF&) const
{
    return QSizeF(320, 216);
}

void PickerView::layoutSubviews()
{
    const QRectF b = bounds();
    for (auto it = m_rowViews.begin(); it != m_rowViews.end(); ++it) {
        const int component = int(it.key() >> 32);
        const int row = int(it.key() & 0xffffffffu);
        const double h = rowHeight(component);
        const QRectF cr = componentRect(component);
        const int selected = m_selected.value(component);
        // Puts the selected row's middle on the view's middle: in bounds 216 high with rows of 44
        // it starts at 86 and the next row at 130. drawRect places titles by the same sum, so the
        // two must stay in step for rows of both kinds to line up.
        const double y = b.center().y() - h / 2 + (row - selected) * h;
        it.value()->setFrame(QRectF(cr.x(), y, cr.width(), h));
    }
}

void PickerView::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    for (int c = 0; c < numberOfComponents(); ++c) {
        const double h = rowHeight(c);
        const QRectF cr = componentRect(c);
        const int rows = numberOfRowsInComponent(c);
        const int selected = m_selected.value(c);
        painter->fillRect(QRectF(cr.x(), rect.center().y() - h / 2, cr.width(), 0.5), QColor(200, 200, 200));
        painter->fillRect(QRectF(cr.x(), rect.center().y() + h / 2, cr.width(), 0.5), QColor(200, 200, 200));
        if (!m_delegate)
            continue;
        // At most three rows either side of the selection are drawn, whatever the height: with row
        // 1 of 10 selected these are rows 0 to 4.
        for (int r = std::max(0, selected - 3); r < std::min(rows, selected + 4); ++r) {
            // This row has a view of its own, which shows it; a title would appear twice over.
            if (m_rowViews.contains(rowKey(r, c)))
                continue;
            const QString title = m_delegate->titleForRow(this, r, c);
            painter->setFont(Font::systemFont(r == selected ? 22 : 18));
            painter->setPen(r == selected ? QColor(Qt::black) : QColor(150, 150, 150));
            painter->drawText(QRectF(cr.x(), rect.center().y() - h / 2 + (r - selected) * h, cr.width(), h),
                              Qt::AlignCenter, title);
        }
    }
    painter->restore();
}

}  // namespace platform
