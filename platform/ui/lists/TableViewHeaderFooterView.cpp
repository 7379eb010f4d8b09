/*
 * Builds a section header or footer whose label is made on first request and whose background
 * view, if set, lies behind the content view and fills the same bounds.
 */
#include "platform/ui/lists/TableViewHeaderFooterView.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/SlotSubview.h"

namespace platform {

TableViewHeaderFooterView::TableViewHeaderFooterView(const QString& reuseIdentifier, View* superview)
    : View(QRectF(0, 0, 320, 22), superview), m_reuseIdentifier(reuseIdentifier)
{
    m_contentView = new View(bounds(), this);
}

Label* TableViewHeaderFooterView::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = new Label(QRectF(), m_contentView);
        m_textLabel->setFont(Font::boldSystemFont(14));
        m_textLabel->setTextColor(QColor(109, 109, 114));
        setNeedsLayout();
    }
    return m_textLabel;
}

void TableViewHeaderFooterView::setBackgroundView(View* view)
{
    if (!swapSlotSubview(this, m_backgroundView, view))
        return;
    // Index 0 is needed because the constructor has already added the content view, which the
    // background must not cover.
    if (view)
        insertSubview(view, 0);
    setNeedsLayout();
}

void TableViewHeaderFooterView::layoutSubviews()
{
    const QRectF b = bounds();
    m_contentView->setFrame(b);
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    // Leaves 15 on each side, so a width of 320 gives a label of 290; below 30 the width is held
    // at 0.
    if (m_textLabel)
        m_textLabel->setFrame(QRectF(15, 0, std::max(0.0, b.width() - 30), b.height()));
}

}  // namespace platform

#include "moc_TableViewHeaderFooterView.cpp"
