/*
 * Builds a poster from four child views stacked in creation order: picture, shade, subtitle and
 * title. The constructor sets only their looks and leaves the frames empty; layoutSubviews()
 * derives the frames from the bounds and from whether the title line shows.
 */
#include "album/KPAlbumPosterView.h"

#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <QLinearGradient>
#include <QPainter>

namespace {

constexpr double kShadeHeight = 24;

// A dark wash rising from the picture's foot, so the subtitle reads on any picture.
QImage shade()
{
    // Two pixels per point: the image is 48 pixels tall and shows as 24 points. Two pixels of
    // width are enough, since the colour changes only downwards and the view stretches it
    // sideways.
    QImage image(2, int(kShadeHeight * 2), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, QColor(0, 0, 0, 0));
    gradient.setColorAt(1, QColor(0, 0, 0, 190));
    painter.fillRect(image.rect(), gradient);
    // Painting is finished before the image is altered and returned, as an active painter still
    // refers to it.
    painter.end();
    image.setDevicePixelRatio(2);
    return image;
}

}  // namespace

KPAlbumPosterView::KPAlbumPosterView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_imageView = new platform::ImageView(QRectF(), this);
    m_imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageView->setBackgroundColor(QColor(40, 40, 40));

    // Drawn once, when the first poster is made, and then shared by later posters through QImage's
    // implicit sharing.
    static const QImage shadeImage = shade();
    m_shadeImageView = new platform::ImageView(QRectF(), this);
    m_shadeImageView->setImage(shadeImage);

    m_subTitle = new platform::Label(QRectF(), this);
    m_subTitle->setFont(platform::Font::systemFont(9));
    m_subTitle->setTextColor(QColor(203, 203, 203));
    m_subTitle->setBackgroundColor(QColor());
    m_subTitle->setTextAlignment(platform::TextAlignment::Right);

    m_title = new platform::Label(QRectF(), this);
    m_title->setFont(platform::Font::systemFont(13));
    m_title->setTextColor(QColor(203, 203, 203));
    m_title->setBackgroundColor(QColor());
    m_title->setTextAlignment(platform::TextAlignment::Center);
}

void KPAlbumPosterView::setShowsTitle(bool shows)
{
    m_showsTitle = shows;
    m_title->setHidden(!shows);
    // The picture's height depends on the flag, so the frames have to be worked out again.
    setNeedsLayout();
}

void KPAlbumPosterView::layoutSubviews()
{
    const QRectF b = bounds();
    // A poster 150 high with a title has a picture of 128, the shade from 104 to 128, the subtitle
    // from 110 to 126 and the title from 132 to 148. Without a title the picture takes all 150.
    const double pictureHeight = m_showsTitle ? b.height() - kTitleHeight : b.height();
    m_imageView->setFrame(QRectF(0, 0, b.width(), pictureHeight));
    m_shadeImageView->setFrame(QRectF(0, pictureHeight - kShadeHeight, b.width(), kShadeHeight));
    m_subTitle->setFrame(QRectF(4, pictureHeight - 18, b.width() - 8, 16));
    m_title->setFrame(QRectF(0, pictureHeight + 4, b.width(), kTitleHeight - 6));
}
