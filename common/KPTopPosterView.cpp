/*
 * Lays out a ranking entry by replacing frames set by its base classes: picture, a text column
 * beside it and a corner badge. Each text frame is derived from the one placed before it, so the
 * order of the steps matters.
 */
#include "common/KPTopPosterView.h"

#include "common/KPCatalogueLook.h"
#include "ui/Additions.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPTopPosterView::KPTopPosterView(const QRectF& frame, platform::View* superview)
    : KPCommonPosterView(frame, superview)
{
    title()->setFont(platform::Font::systemFont(13));
    subTitle()->setFont(platform::Font::systemFont(10));
    subTitle()->setTextColor(KPCatalogueLook::rgb(93, 93, 93));
    m_subTwoTitle = new platform::Label(QRectF(), this);
    // Read once at construction, so the third line doesn't follow later changes to the subtitle's
    // look.
    m_subTwoTitle->setFont(subTitle()->font());
    m_subTwoTitle->setTextColor(subTitle()->textColor());
    m_topImageView = new platform::ImageView(QRectF(), this);
}

void KPTopPosterView::layoutSubviews()
{
    KPCommonPosterView::layoutSubviews();
    platform::ImageView* picture = imageView();
    Additions::setWidth(picture, 117);
    Additions::setHeight(picture, 66);
    shadeImageView()->setFrame(QRectF());
    platform::Label* line1 = title();
    // With the picture's left edge at 0, the lines start at x = 132 and span 5 to 21, 33 to 49 and
    // 49 to 65.
    line1->setFrame(QRectF(Additions::right(picture) + 15, 5, 130, 16));
    subTitle()->setFrame(QRectF(Additions::left(line1), Additions::bottom(line1) + 12, Additions::width(line1),
                                Additions::height(line1)));
    m_subTwoTitle->setFrame(QRectF(Additions::left(subTitle()), Additions::bottom(subTitle()),
                                   Additions::width(subTitle()), Additions::height(subTitle())));
    m_topImageView->setFrame(QRectF(bounds().width() - 22, 0, 22, 31));
}

#include "moc_KPTopPosterView.cpp"
