/*
 * Gives the poster a dark ground and a border. setPosterBorderWidth stores the width and requests
 * a layout, which then applies the inset.
 */
#include "common/KPSpecialTopicPosterView.h"

#include "platform/ui/views/ImageView.h"

KPSpecialTopicPosterView::KPSpecialTopicPosterView(const QRectF& frame, platform::View* superview)
    : KPPosterView(frame, superview)
{
    setBackgroundColor(QColor::fromRgbF(0.13f, 0.13f, 0.13f));
}

void KPSpecialTopicPosterView::setPosterBorderWidth(double width)
{
    m_borderWidth = float(width);
    setBorderWidth(m_borderWidth);
    setBorderColor(QColor::fromRgbF(0.22f, 0.22f, 0.22f));
    setNeedsLayout();
}

void KPSpecialTopicPosterView::layoutSubviews()
{
    KPPosterView::layoutSubviews();
    const double b = m_borderWidth;
    // The border counts on both sides: a 100 x 80 view with a width of 2 gets a 96 x 76 picture.
    imageView()->setFrame(QRectF(b, b, bounds().width() - 2 * b, bounds().height() - 2 * b));
}

#include "moc_KPSpecialTopicPosterView.cpp"
