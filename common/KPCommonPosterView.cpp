/*
 * Restyles the special-topic poster for albums: a score line over the foot of the picture and the
 * title beneath it. Layout works downwards from the picture the base class places, so the base
 * pass has to run first.
 */
#include "common/KPCommonPosterView.h"

#include "common/KPCatalogueLook.h"
#include "ui/Additions.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPCommonPosterView::KPCommonPosterView(const QRectF& frame, platform::View* superview)
    : KPSpecialTopicPosterView(frame, superview)
{
    shadeImageView()->setImage(KPCatalogueLook::imageNamed(QStringLiteral("shade_1_35")));
    title()->setTextColor(KPCatalogueLook::rgb(203, 203, 203));
    title()->setFont(platform::Font::systemFont(12));
    m_subTitle = new platform::Label(QRectF(), this);
    m_subTitle->setFont(platform::Font::systemFont(10));
    // Takes the title's colour, so it must follow the line that sets it.
    m_subTitle->setTextColor(title()->textColor());
    setPosterBorderWidth(0.5);
}

void KPCommonPosterView::layoutSubviews()
{
    KPSpecialTopicPosterView::layoutSubviews();
    platform::ImageView* picture = imageView();
    // Frees 27 points for the title. A picture 150 high from the top becomes 123, with the score
    // at 103 to 123 and the title at 123 to 150.
    Additions::setHeight(picture, Additions::height(picture) - 27);
    const double shade = shadeSize().height();
    shadeImageView()->setFrame(
        QRectF(Additions::left(picture), Additions::bottom(picture) - shade, Additions::width(picture), shade));
    m_subTitle->setFrame(QRectF(6, Additions::bottom(picture) - 20, Additions::width(picture), 20));
    title()->setFrame(QRectF(6, Additions::bottom(m_subTitle), Additions::width(picture), 27));
}

#include "moc_KPCommonPosterView.cpp"
