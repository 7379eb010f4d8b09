/*
 * Keeps a filter value's flag, frame and text colour in step by switching them in one call, and
 * narrows the rectangle in which its text is drawn.
 */
#include "search/KPRetrievalLabel.h"

#include "search/KPRetrievalStyle.h"

KPRetrievalLabel::KPRetrievalLabel(const QRectF& frame, const platform::EdgeInsets& insets, platform::View* superview)
    : platform::Label(frame, superview)
    , m_insets(insets)
{
    setBackgroundColor(QColor());
}

void KPRetrievalLabel::setSelectState(bool selected)
{
    m_selected = selected;
    setClipsToBounds(selected);
    setBorderWidth(selected ? 1 : 0);
    setBorderColor(selected ? retrievalstyle::kGold : QColor(Qt::transparent));
    setTextColor(selected ? retrievalstyle::kGold : retrievalstyle::kGreyText);
}

void KPRetrievalLabel::drawTextInRect(QPainter* painter, const QRectF& rect)
{
    // The base class gets the reduced rectangle, so only the text moves inwards.
    platform::Label::drawTextInRect(painter, m_insets.inset(rect));
}

#include "moc_KPRetrievalLabel.cpp"
