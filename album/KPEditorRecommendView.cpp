/*
 * Lays out one recommendation as an icon with a text to its right. The text is measured first
 * without a line limit to choose its vertical position, then fitted again under the label's
 * two-line limit. The row's own frame is left as given, so its height stays what the caller set.
 */
#include "album/KPEditorRecommendView.h"

#include "album/KPAttributedText.h"
#include "common/KPEditorRecommend.h"
#include "ui/WebCache.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QUrl>

#include <cmath>

namespace {

constexpr double kLineSpacing = 3;
// A height this tall holds two lines of the text.
constexpr double kTwoLines = 18;

}  // namespace

KPEditorRecommendView::KPEditorRecommendView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_iconImageView = new platform::ImageView(QRectF(), this);
    m_descLabel = new platform::Label(QRectF(), this);
    m_descLabel->setNumberOfLines(2);
    m_descLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    m_descLabel->setLineSpacing(kLineSpacing);
    m_descLabel->setBackgroundColor(QColor());
    m_descLabel->setTextColor(QColor(203, 203, 203));
    m_descLabel->setFont(platform::Font::systemFont(11));
}

void KPEditorRecommendView::configViewWithDataSource(const KPEditorRecommend& recommend)
{
    WebCache::zd_setImageWithURL(m_iconImageView, QUrl(recommend.icon));
    m_iconImageView->setFrame(QRectF(0, 0, 23, 25.5));
    const QRectF icon = m_iconImageView->frame();
    // The icon and a gap of 7 come off the row: 200 wide leaves 170 for text.
    const double textWidth = bounds().width() - icon.width() - 7;
    m_descLabel->setText(recommend.desc);
    const double height = KPAttributedText::boundingHeight(recommend.desc, m_descLabel->font(), kLineSpacing, textWidth);
    // A height of 14 puts the text at 10; a height of 31 puts it at -2.
    const double top = height >= kTwoLines ? icon.top() - 2 : icon.top() + 10;
    m_descLabel->setFrame(QRectF(icon.right() + 7, top, textWidth, std::ceil(height)));
    m_descLabel->setPreferredMaxLayoutWidth(textWidth);
    // The height above counts every line, so a longer text would get too tall a frame; this fit
    // replaces it and keeps the position.
    const QSizeF fitted = m_descLabel->sizeThatFits(QSizeF(textWidth, 0));
    m_descLabel->setFrame(QRectF(m_descLabel->frame().topLeft(), fitted));
}

#include "moc_KPEditorRecommendView.cpp"
