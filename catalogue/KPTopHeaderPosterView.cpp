/*
 * Styles and lays out the large poster of the ranking's first place. The constructor sets fonts,
 * colours and the fixed images on views inherited from the base class. Layout then works in a
 * chain: the picture first, the shade and texts measured from its bottom edge, and each text
 * placed from the right edge of the one before.
 */
#include "catalogue/KPTopHeaderPosterView.h"

#include "common/KPCatalogueLook.h"
#include "ui/Additions.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <algorithm>

namespace {

// The width of text on one line, at most maxWidth.
double oneLineWidth(const QString& text, const QFont& font, double maxWidth)
{
    // The lower bound of 0 keeps the width from going negative when no room is left.
    return std::min(platform::Font::sizeOfText(text, font).width(), std::max(0.0, maxWidth));
}

}  // namespace

KPTopHeaderPosterView::KPTopHeaderPosterView(const QRectF& frame, platform::View* superview)
    : KPTopPosterView(frame, superview)
{
    setBorderWidth(0);
    shadeImageView()->setImage(KPCatalogueLook::imageWithName(QStringLiteral("shade_1_65@2x")));
    title()->setFont(platform::Font::systemFont(18));
    title()->setTextColor(KPCatalogueLook::rgb(195, 160, 96));
    subTitle()->setFont(platform::Font::systemFont(10));
    subTitle()->setTextColor(KPCatalogueLook::rgb(203, 203, 203));
    // Copies the first subtitle's font and colour, so those must be set before this.
    subTwoTitle()->setFont(subTitle()->font());
    subTwoTitle()->setTextColor(subTitle()->textColor());
    topImageView()->setImage(KPCatalogueLook::imageWithName(QStringLiteral("top_1_big@2x")));
}

void KPTopHeaderPosterView::layoutSubviews()
{
    KPTopPosterView::layoutSubviews();
    platform::ImageView* picture = imageView();
    picture->setFrame(frame());
    const double shade = shadeSize().height();
    const double pictureHeight = Additions::height(picture);
    // The shade starts its own height above the picture's bottom, so it covers the lower edge,
    // where the texts lie.
    shadeImageView()->setFrame(
        QRectF(Additions::left(picture), pictureHeight - shade, Additions::width(picture), shade));
    platform::Label* name = title();
    name->setFrame(QRectF(8, pictureHeight - 24, oneLineWidth(name->text(), name->font(), kTitleMaxWidth), 20));
    // Follows the title's measured width: a title 60 wide ends at 68, so this label runs from 88
    // to 142 and the second subtitle starts at 154.
    subTitle()->setFrame(QRectF(Additions::right(name) + 20, pictureHeight - 20, 54, Additions::height(name)));
    const double room = Additions::width(picture) - Additions::right(subTitle()) - 8;
    subTwoTitle()->setFrame(QRectF(Additions::right(subTitle()) + 12, Additions::top(subTitle()),
                                   oneLineWidth(subTwoTitle()->text(), subTwoTitle()->font(), room),
                                   Additions::height(subTitle())));
    const QImage badge = topImageView()->image();
    // Without a badge image the size is zero, so the badge view takes no space.
    const QSizeF size = badge.isNull() ? QSizeF() : platform::imageSizeInPoints(badge);
    topImageView()->setFrame(QRectF(bounds().width() - size.width() - 5, 0, size.width(), size.height()));
}

#include "moc_KPTopHeaderPosterView.cpp"
