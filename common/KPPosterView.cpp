/*
 * Stacks a picture, a shade over it and a one-line label in one view, and places the first two on
 * layout. The label gets a font but no frame here, so a subclass or the owner has to place it.
 */
#include "common/KPPosterView.h"

#include "ui/Additions.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPPosterView::KPPosterView(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    m_imageView = new platform::ImageView(QRectF(), this);
    m_imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_shadeImageView = new platform::ImageView(QRectF(), this);
    m_title = new platform::Label(QRectF(), this);
    m_title->setFont(platform::Font::systemFont(12));
    m_title->setNumberOfLines(1);
}

QSizeF KPPosterView::shadeSize() const
{
    const QImage image = m_shadeImageView->image();
    return image.isNull() ? QSizeF() : platform::imageSizeInPoints(image);
}

void KPPosterView::layoutSubviews()
{
    platform::View::layoutSubviews();
    // The shade's frame is read off the picture's, so this comes first. A 200 point high picture
    // with a 40 point shade puts the shade at 160.
    m_imageView->setFrame(QRectF(QPointF(0, 0), bounds().size()));
    const double shade = shadeSize().height();
    m_shadeImageView->setFrame(QRectF(Additions::left(m_imageView), Additions::height(m_imageView) - shade,
                                      Additions::width(m_imageView), shade));
}

#include "moc_KPPosterView.cpp"
