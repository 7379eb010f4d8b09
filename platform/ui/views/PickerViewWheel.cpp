/*
 * Shows one component's rows as scroll content, with insets that let the first and last row reach
 * the middle. The wheel is its own scroll delegate: the end of a drag is aimed at a whole row, and
 * the callbacks for the end of a movement meet in cameToRest, which reports the row to the picker.
 * Insets, content size and offset all follow from the row count and height, so reload fetches
 * those two first. Rows for which the delegate gives a view are placed as subviews, the others are
 * drawn as titles.
 */
#include "platform/ui/views/PickerViewWheel.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/PickerView.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace platform {

PickerViewWheel::PickerViewWheel(PickerView* picker, int component)
    : ScrollView(QRectF(), nullptr), m_picker(picker), m_component(component)
{
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    setScrollsToTop(false);
    setAlwaysBounceVertical(true);
    setClipsToBounds(true);
    // Snapping to rows and reporting to the picker both hang on these callbacks, so another
    // delegate set on the wheel would stop both.
    setDelegate(this);
    // The tap lands in content coordinates, where row r spans r to r + 1 row heights.
    auto* tap = new TapGestureRecognizer([this](GestureRecognizer* recognizer) {
        if (m_rows > 0)
            scrollToRow(int(std::floor(recognizer->locationInView(this).y() / m_rowHeight)), true);
    });
    addGestureRecognizer(tap);
}

double PickerViewWheel::offsetForRow(int row) const
{
    // Offsets start below zero: with a height of 216 and rows of 44 the inset is 86, so row 0
    // rests at -86 and row 3 at 46.
    return row * m_rowHeight - contentInset().top;
}

int PickerViewWheel::rowAtOffset(double y) const
{
    if (m_rows <= 0)
        return 0;
    // The inverse of offsetForRow, rounded to the nearest row: with an inset of 86, offset 70
    // gives 156 / 44 = 3.55, so row 4.
    const int row = int(std::lround((y + contentInset().top) / m_rowHeight));
    return std::clamp(row, 0, m_rows - 1);
}

int PickerViewWheel::rowInBand() const
{
    return rowAtOffset(contentOffset().y());
}

void PickerViewWheel::applyInsets()
{
    // Row 0 and the last row can both rest in the middle band.
    const double inset = std::max(0.0, (bounds().height() - m_rowHeight) / 2);
    setContentInset(EdgeInsets{inset, 0, inset, 0});
}

void PickerViewWheel::setFrame(const QRectF& frame)
{
    // Read before the frame changes, because the new height changes the insets and with them which
    // row an offset stands for.
    const int row = rowInBand();
    ScrollView::setFrame(frame);
    applyInsets();
    setContentSize(QSizeF(frame.width(), m_rows * m_rowHeight));
    placeRowViews();
    // A wheel that is turning is not moved by a layout pass; otherwise the row noted above goes
    // back into the band.
    if (!isDragging() && !isDecelerating())
        setContentOffset(QPointF(0, offsetForRow(row)));
}

void PickerViewWheel::reload(int row)
{
    PickerViewDelegate* delegate = m_picker->delegate();
    m_rows = m_picker->numberOfRowsInComponent(m_component);
    m_rowHeight = m_picker->rowHeight(m_component);
    // Old row views are deleted before the delegate is asked again, so it must not hand back a
    // view from an earlier reload.
    for (View* view : std::as_const(m_rowViews))
        delete view;
    m_rowViews.clear();
    if (delegate) {
        for (int r = 0; r < m_rows; ++r) {
            // Every row is asked for at once, in sight or not, and no view is offered for reuse.
            View* view = delegate->viewForRow(m_picker, r, m_component, nullptr);
            if (!view)
                continue;
            // A view without a parent gets the wheel as its parent, so that it is deleted with the
            // wheel.
            if (!view->parent())
                view->setParent(this);
            addSubview(view);
            m_rowViews.insert(r, view);
        }
    }
    applyInsets();
    setContentSize(QSizeF(bounds().width(), m_rows * m_rowHeight));
    placeRowViews();
    if (!isDragging() && !isDecelerating())
        setContentOffset(QPointF(0, offsetForRow(row)));
    update();
}

void PickerViewWheel::placeRowViews()
{
    for (auto it = m_rowViews.begin(); it != m_rowViews.end(); ++it)
        it.value()->setFrame(QRectF(0, it.key() * m_rowHeight, bounds().width(), m_rowHeight));
}

void PickerViewWheel::scrollToRow(int row, bool animated)
{
    if (m_rows <= 0)
        return;
    row = std::clamp(row, 0, m_rows - 1);
    const QPointF target(0, offsetForRow(row));
    // A wheel already at the target takes the direct path, as there is nothing to animate.
    if (animated && target != contentOffset()) {
        setContentOffset(target, true);
        return;
    }
    setContentOffset(target);
    update();
}

// Changes the target in place: with an inset of 86 and rows of 44, a target of 70 becomes 90,
// where row 4 rests.
void PickerViewWheel::scrollViewWillEndDragging(ScrollView*, QPointF, QPointF* targetContentOffset)
{
    // Momentum carries the wheel on, and it always stops with a row in the band.
    targetContentOffset->setY(offsetForRow(rowAtOffset(targetContentOffset->y())));
}

void PickerViewWheel::scrollViewDidEndDragging(ScrollView*, bool willDecelerate)
{
    // With momentum still to come the row is not final; scrollViewDidEndDecelerating reports it
    // then.
    if (!willDecelerate)
        cameToRest();
}

void PickerViewWheel::scrollViewDidEndDecelerating(ScrollView*)
{
    cameToRest();
}

void PickerViewWheel::scrollViewDidEndScrollingAnimation(ScrollView*)
{
    cameToRest();
}

void PickerViewWheel::cameToRest()
{
    if (m_rows <= 0)
        return;
    const int row = rowInBand();
    const QPointF rest(0, offsetForRow(row));
    // A stop between two rows is set onto the nearer one, unless a finger has hold of the wheel
    // again.
    if (contentOffset() != rest && !isDragging())
        setContentOffset(rest);
    // Coming here twice for one stop does no harm, as the picker ignores a row it already holds.
    m_picker->wheelCameToRest(m_component, row);
}

void PickerViewWheel::drawRect(QPainter* painter, const QRectF& rect)
{
    PickerViewDelegate* delegate = m_picker->delegate();
    if (!delegate || m_rows <= 0)
        return;
    painter->save();
    const double band = rect.center().y();
    // One row more than the rect covers is drawn at each end, within the rows there are.
    const int first = std::max(0, int(std::floor(rect.top() / m_rowHeight)) - 1);
    const int last = std::min(m_rows - 1, int(std::ceil(rect.bottom() / m_rowHeight)) + 1);
    for (int r = first; r <= last; ++r) {
        if (m_rowViews.contains(r))
            continue;
        const QRectF row(rect.left(), r * m_rowHeight, rect.width(), m_rowHeight);
        // Rows grow smaller and paler away from the band, as on a turning drum.
        const double distance = std::abs(row.center().y() - band) / m_rowHeight;
        const bool inBand = distance < 0.5;
        QColor colour = delegate->titleColorForRow(m_picker, r, m_component);
        if (!colour.isValid())
            colour = inBand ? QColor(20, 20, 20) : QColor(140, 140, 140);
        // Scales the colour's own alpha: 0.78 one row from the band, 0.56 at two, and 0.25 from
        // about three and a half rows on.
        colour.setAlphaF(colour.alphaF() * std::max(0.25, 1.0 - distance * 0.22));
        // Size 21 in the band, 18 one row away, and never below 14, which is reached at five rows.
        painter->setFont(Font::systemFont(inBand ? 21 : std::max(14.0, 19 - distance)));
        painter->setPen(colour);
        painter->drawText(row, Qt::AlignCenter, delegate->titleForRow(m_picker, r, m_component));
    }
    painter->restore();
}

}  // namespace platform

#include "moc_PickerViewWheel.cpp"
