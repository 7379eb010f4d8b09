/*
 * Stacks an icon picture over a one-line caption. The constructor creates both with empty frames,
 * setImage fills them and asks for a layout pass, and layoutSubviews derives both frames from the
 * picture's size, so a picture of another height moves the caption too.
 */
#include "ui/KPRichButton.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <cmath>

KPRichButton::KPRichButton(const QRectF& frame, platform::View* superview)
    : platform::Button(frame, superview)
{
    setBackgroundColor(QColor());
    setShowsTouchWhenHighlighted(true);
    m_iconView = new platform::ImageView(QRectF());
    m_titleLabel = new platform::Label(QRectF());
    m_titleLabel->setBackgroundColor(QColor());
    m_titleLabel->setFont(platform::Font::systemFont(12));
    m_titleLabel->setTextAlignment(platform::TextAlignment::Center);
    addSubview(m_iconView);
    addSubview(m_titleLabel);
}

void KPRichButton::setImage(const QImage& image, const QString& title, const QColor& textColor)
{
    m_iconView->setImage(image);
    m_titleLabel->setText(title);
    m_titleLabel->setTextColor(textColor);
    setNeedsLayout();
}

void KPRichButton::layoutSubviews()
{
    platform::Button::layoutSubviews();
    const QSizeF picture = platform::imageSizeInPoints(m_iconView->image());
    // Half the picture's size, rounded up to whole points: a picture 51 points wide gives 26, and
    // in a button 80 wide the icon then starts at 27.
    const double iconWidth = std::ceil(float(picture.width() * 0.5));
    const double iconHeight = std::ceil(float(picture.height() * 0.5));
    const double w = bounds().width();
    m_iconView->setFrame(QRectF(std::ceil(float((w - iconWidth) * 0.5)), 0, iconWidth, iconHeight));
    m_titleLabel->setFrame(QRectF(0, m_iconView->frame().bottom(), w, 14));
}

#include "moc_KPRichButton.cpp"
