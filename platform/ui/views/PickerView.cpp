/*
 * Keeps one wheel and one selected row per component, in two lists that share an index. Counts are
 * asked of the data source each time they are needed, while the selection is stored here and
 * clamped on reload. A row reaches the wheels through selectRow, and comes back through
 * wheelCameToRest when a wheel stops. The delegate is told only of a row that differs from the
 * stored one, so selectRow itself stays silent.
 */
#include "platform/ui/views/PickerView.h"

#include "platform/ui/views/PickerViewWheel.h"

#include <QPainter>

#include <algorithm>

namespace platform {

QString PickerViewDelegate::titleForRow(PickerView*, int, int)
{
    return {};
}
QColor PickerViewDelegate::titleColorForRow(PickerView*, int, int)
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
    // componentRect reads a width of zero or less as an equal share.
    return -1;
}
void PickerViewDelegate::didSelectRow(PickerView*, int, int) {}

// A frame without width or height keeps its origin and takes 320 by 216.
PickerView::PickerView(const QRectF& frame, View* superview)
    : View(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, 216)) : frame, superview)
{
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
    reloadAllComponents();
}

int PickerView::numberOfComponents() const
{
    // The data source takes a non-const picker, hence the cast. A negative count becomes 0.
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
    // Both lists shrink and grow together at the end, so the components that remain keep their
    // wheel and their selection.
    while (m_wheels.size() > n) {
        delete m_wheels.takeLast();
        m_selected.removeLast();
    }
    while (m_wheels.size() < n) {
        m_selected.append(0);
        // The list size before the append is the index this wheel is about to get.
        auto* wheel = new PickerViewWheel(this, int(m_wheels.size()));
        m_wheels.append(wheel);
        addSubview(wheel);
    }
    // Frames come before the rows, because a wheel works out its insets from its height when it
    // reloads.
    layoutSubviews();
    for (int c = 0; c < n; ++c)
        reloadComponent(c);
}

void PickerView::reloadComponent(int component)
{
    if (component < 0 || component >= m_wheels.size())
        return;
    const int rows = numberOfRowsInComponent(component);
    // No rows is a case of its own, since a clamp to 0 .. -1 is not valid. A selection of 7 with 5
    // rows left becomes 4.
    m_selected[component] = rows == 0 ? 0 : std::clamp(m_selected[component], 0, rows - 1);
    m_wheels[component]->reload(m_selected[component]);
}

void PickerView::redrawRows()
{
    // Only repaints: row counts, heights and row views stay as the last reload left them.
    for (PickerViewWheel* wheel : m_wheels)
        wheel->update();
}

int PickerView::selectedRowInComponent(int component) const
{
    if (component < 0 || component >= m_selected.size() || numberOfRowsInComponent(component) == 0)
        return -1;
    return m_selected[component];
}

void PickerView::selectRow(int row, int component, bool animated)
{
    if (component < 0 || component >= m_wheels.size())
        return;
    const int rows = numberOfRowsInComponent(component);
    if (rows == 0)
        return;
    // Stored before the wheel moves, so that when it rests on this row wheelCameToRest finds
    // nothing new and the delegate is not told.
    m_selected[component] = std::clamp(row, 0, rows - 1);
    m_wheels[component]->scrollToRow(m_selected[component], animated);
}

View* PickerView::viewForRow(int row, int component) const
{
    if (component < 0 || component >= m_wheels.size())
        return nullptr;
    return m_wheels[component]->rowView(row);
}

void PickerView::turnBy(int rows, int component)
{
    const int before = selectedRowInComponent(component);
    if (before < 0)
        return;
    selectRow(before + rows, component);
    // selectRow clamps, so the row is read back rather than computed: from row 3 of 5, a turn by 4
    // ends on row 4 and reports 4. A turn at the last row reports nothing.
    if (selectedRowInComponent(component) != before && m_delegate)
        m_delegate->didSelectRow(this, selectedRowInComponent(component), component);
}

PickerViewWheel* PickerView::wheelForComponent(int component) const
{
    return component >= 0 && component < m_wheels.size() ? m_wheels[component] : nullptr;
}

void PickerView::wheelCameToRest(int component, int row)
{
    if (component < 0 || component >= m_selected.size() || m_selected[component] == row)
        return;
    // The new row is stored first, so a delegate that asks for the selection during the call gets
    // it.
    m_selected[component] = row;
    if (m_delegate)
        m_delegate->didSelectRow(this, row, component);
}

double PickerView::rowHeight(int component) const
{
    const double h = m_delegate ? m_delegate->rowHeightForComponent(const_cast<PickerView*>(this), component) : 44;
    // The wheels divide by this height, so zero or less falls back to 44.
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
        // The equal share is taken from the whole width, not from what other components leave. In
        // a picker 320 wide with two components, the first asking for 100, the second starts at x
        // = 100 and is 160 wide.
        if (cw <= 0)
            cw = b.width() / n;
        if (c == component)
            w = cw;
        else
            x += cw;
    }
    return QRectF(x, b.y(), w, b.height());
}

QSizeF PickerView::sizeThatFits(const QSizeF&) const
{
    return QSizeF(320, 216);
}

void PickerView::layoutSubviews()
{
    for (int c = 0; c < m_wheels.size(); ++c)
        m_wheels[c]->setFrame(componentRect(c));
}

void PickerView::drawRect(QPainter* painter, const QRectF& rect)
{
    // The band the chosen rows rest in, across every wheel.
    const double h = m_wheels.isEmpty() ? 44 : rowHeight(0);
    const QColor line(200, 200, 200);
    // The 0.25 centres each line, 0.5 thick, on the edge of the band. With a height of 216 and
    // rows of 44 the edges are at 86 and 130.
    painter->fillRect(QRectF(rect.left(), rect.center().y() - h / 2 - 0.25, rect.width(), 0.5), line);
    painter->fillRect(QRectF(rect.left(), rect.center().y() + h / 2 - 0.25, rect.width(), 0.5), line);
}

}  // namespace platform

#include "moc_PickerView.cpp"
