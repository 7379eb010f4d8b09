/*
 * Lays a shade picture and a title over the pages of the carousel. Both frames follow from the
 * bounds, so the constructor and every layout pass share one placement.
 */
#include "catalogue/KPBannerView.h"

#include "common/KPCatalogueLook.h"
#include "ui/KPPageControl.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPBannerView::KPBannerView(const QRectF& frame, platform::View* superview) : KPPageView(frame, superview)
{
    m_maskImageView = new platform::ImageView(QRectF(), this);
    m_maskImageView->setImage(KPCatalogueLook::imageWithName(QStringLiteral("shade_1_49_line@2x")));
    m_titleLabel = new platform::Label(QRectF(), this);
    m_titleLabel->setFont(platform::Font::boldSystemFont(14));
    m_titleLabel->setTextColor(KPCatalogueLook::rgb(195, 160, 96));
    m_titleLabel->setBackgroundColor(QColor());
    placeShadeAndTitle();
    // The shade and title were added after the page control and would otherwise cover it.
    bringSubviewToFront(pageControl());
}

void KPBannerView::setBannerTitle(const QString& title)
{
    m_titleLabel->setText(title);
}

void KPBannerView::placeShadeAndTitle()
{
    const QSizeF size = bounds().size();
    // In a 320 by 180 view the shade starts at 131.5 and the title at 156, 220 wide, leaving 90
    // free on its right.
    m_maskImageView->setFrame(QRectF(0, size.height() - 48.5, size.width(), 48.5));
    m_titleLabel->setFrame(QRectF(10, size.height() - 24, size.width() - 100, 20));
}

void KPBannerView::layoutSubviews()
{
    KPPageView::layoutSubviews();
    placeShadeAndTitle();
}

#include "moc_KPBannerView.cpp"
