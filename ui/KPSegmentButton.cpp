/*
 * Places an icon and a caption once, from the width given to the constructor, and paints a line
 * along the bottom edge whose colour follows m_select. setImage changes content and selection
 * together and asks for the redraw that shows the new line.
 */
#include "ui/KPSegmentButton.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr double kIconSide = 24;
}

KPSegmentButton::KPSegmentButton(const QRectF& frame, platform::View* superview)
    : platform::Button(frame, superview)
{
    const double w = frame.width();
    // At width 75 the icon starts at 26 (25.5 rounded up) and spans 3 to 27 vertically; the
    // caption runs from 30 to 40.
    m_iconImgView = new platform::ImageView(QRectF(std::ceil((w - kIconSide) * 0.5), 3, kIconSide, kIconSide));
    m_nameLabel = new platform::Label(QRectF(0, m_iconImgView->frame().bottom() + 3, w, 10));
    m_nameLabel->setFont(platform::Font::systemFont(9));
    m_nameLabel->setBackgroundColor(QColor());
    m_nameLabel->setTextAlignment(platform::TextAlignment::Center);
    addSubview(m_iconImgView);
    addSubview(m_nameLabel);
}

void KPSegmentButton::setImage(const QImage& image, const QString& text, const QColor& textColor, bool selected)
{
    m_iconImgView->setImage(image);
    m_nameLabel->setText(text);
    m_nameLabel->setTextColor(textColor);
    m_select = selected;
    setNeedsDisplay();
}

void KPSegmentButton::drawRect(QPainter* painter, const QRectF& rect)
{
    platform::Button::drawRect(painter, rect);
    painter->save();
    const QColor line = m_select ? QColor(195, 160, 96) : QColor(57, 57, 57);
    // Painted after the base drawing so that it lies on top; in a rect 49 high it covers 48.5 to
    // 49.
    painter->fillRect(QRectF(0, rect.height() - 0.5, rect.width(), 0.5), line);
    painter->restore();
}

#include "moc_KPSegmentButton.cpp"
