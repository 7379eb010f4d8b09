/*
 * Builds a cell from stacked child views and keeps the selected background among its children only
 * while the cell is selected or highlighted. Both state setters store a flag and end in
 * updateLook, which inserts or removes that view; layoutSubviews stretches the views that are
 * present over the cell's bounds.
 */
#include "platform/ui/lists/CollectionViewCell.h"

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/views/SlotSubview.h"

namespace platform {

CollectionViewCell::CollectionViewCell(const QRectF& frame, View* superview) : CollectionReusableView(frame, superview)
{
    m_contentView = new View(QRectF(QPointF(0, 0), frame.size()), this);
}

// A replaced view is deleted only while this cell is still its parent, so one that has moved
// elsewhere survives. The new view goes to index 0, beneath the content.
void CollectionViewCell::setBackgroundView(View* view)
{
    if (!swapSlotSubview(this, m_backgroundView, view, [this](View* old) {
            if (old->parent() == this)
                delete old;
        }))
        return;
    if (view)
        insertSubview(view, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(View* view)
{
    if (!swapSlotSubview(this, m_selectedBackgroundView, view, [this](View* old) {
            if (old->parent() == this)
                delete old;
        }))
        return;
    updateLook();
}

void CollectionViewCell::setSelected(bool selected)
{
    m_selected = selected;
    updateLook();
}

void CollectionViewCell::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    updateLook();
}

void CollectionViewCell::updateLook()
{
    View* v = m_selectedBackgroundView;
    if (!v)
        return;
    const bool show = m_selected || m_highlighted;
    if (show && v->superview() != this) {
        // Index 1 puts it just above a background view at 0; without one it takes 0. Either way it
        // stays below the content view.
        const int index = m_backgroundView && m_backgroundView->superview() == this ? 1 : 0;
        insertSubview(v, index);
        v->setFrame(bounds());
    } else if (!show && v->superview() == this) {
        v->removeFromSuperview();
    }
}

CollectionView* CollectionViewCell::collectionView() const
{
    return qobject_cast<CollectionView*>(superview());
}

void CollectionViewCell::layoutSubviews()
{
    const QRectF b = bounds();
    m_contentView->setFrame(b);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView && m_selectedBackgroundView->superview() == this)
        m_selectedBackgroundView->setFrame(b);
}

}  // namespace platform

#include "moc_CollectionViewCell.cpp"
