/*
 * Shows one photo in a reusable cell. Storing a photo draws nothing by itself: displayImage()
 * hands its loaded picture to the image view, and the cell calls it when that photo announces the
 * end of its load.
 */
#include "album/photos/YqGridCell.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/views/ImageView.h"

YqGridCell::YqGridCell(const QRectF& frame, platform::View* superview) : CollectionViewCell(frame, superview)
{
    setBackgroundColor(QColor::fromRgbF(0.12, 0.12, 0.12));
    setOpaque(true);
    m_imageView = new platform::ImageView(bounds(), this);
    m_imageView->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_imageView->setClipsToBounds(true);
    m_imageView->setAutoresizesSubviews(true);
    m_imageView->setBorderWidth(0.5);
    m_imageView->setBorderColor(QColor(37, 37, 37));
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(YqPhoto::kLoadingDidEndNotification), this,
        [this](const QVariantMap&, QObject* sender) { handleYqPhotoLoadingDidEndNotification(sender); });
}

YqGridCell::~YqGridCell()
{
    // The observer's lambda holds this cell's bare address, so it must be gone before the cell is.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void YqGridCell::layoutSubviews()
{
    CollectionViewCell::layoutSubviews();
    m_imageView->setFrame(bounds());
}

void YqGridCell::prepareForReuse()
{
    // With the photo dropped, a late notification from it no longer matches this cell.
    m_photo.reset();
    m_imageView->setImage(QImage());
    CollectionViewCell::prepareForReuse();
}

void YqGridCell::displayImage()
{
    m_imageView->setImage(m_photo ? m_photo->underlyingImage() : QImage());
}

void YqGridCell::handleYqPhotoLoadingDidEndNotification(QObject* sender)
{
    // The observer is registered without a sender, so other photos' notifications arrive here too.
    // A load that ended without a picture leaves what is shown.
    if (m_photo && sender == m_photo.get() && !m_photo->underlyingImage().isNull())
        displayImage();
}

void YqGridCell::touchesBegan(const platform::Touch& touch)
{
    m_imageView->setAlpha(0.6);
    CollectionViewCell::touchesBegan(touch);
}

void YqGridCell::touchesEnded(const platform::Touch& touch)
{
    m_imageView->setAlpha(1.0);
    CollectionViewCell::touchesEnded(touch);
}

void YqGridCell::touchesCancelled(const platform::Touch& touch)
{
    // A touch can end by being cancelled, so the opacity is restored here as well.
    m_imageView->setAlpha(1.0);
    CollectionViewCell::touchesCancelled(touch);
}

#include "moc_YqGridCell.cpp"
