/*
 * Lays out a star icon and a wrapped review text, then sizes the view around them. The constructor
 * fixes the text style once; each update measures the text with that style, places both subviews
 * and sets the view's height. The width must be set before an update, since the text wraps within
 * it.
 */
#include "album/KPCommentCellView.h"

#include "album/KPAttributedText.h"
#include "common/KPCatalogueLook.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QVariant>

namespace {

constexpr double kLineSpacing = 3;

const char kSampleReview[] =
    "    画面干净克制，配乐恰到好处。导演没有刻意煽情，而是让人物在日常的细节里慢慢显露出各自的心事。"
    "几位主演的表演自然松弛，尤其是结尾那场长镜头，让人久久不能平静。节奏虽慢，却值得耐心看完。";

}  // namespace

KPCommentCellView::KPCommentCellView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    m_contentLabel = new platform::Label(QRectF(), this);
    m_contentLabel->setFont(platform::Font::systemFont(11));
    m_contentLabel->setTextColor(QColor(203, 203, 203));
    m_contentLabel->setBackgroundColor(QColor());
    m_contentLabel->setNumberOfLines(0);
    m_contentLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    m_contentLabel->setLineSpacing(kLineSpacing);
    m_iconImageView = new platform::ImageView(KPCatalogueLook::imageWithName(QStringLiteral("comment_star_icon@2x")), this);
}

void KPCommentCellView::updateViewWithModel(const QVariant&)
{
    const QString text = QString::fromUtf8(kSampleReview);
    const double width = bounds().width() - 2 * m_left;
    m_contentLabel->setText(text);
    // Uses the label's own font and the constructor's spacing, so the measured height matches what
    // the label draws.
    const double height = KPAttributedText::boundingHeight(text, m_contentLabel->font(), kLineSpacing, width);
    m_contentLabel->setFrame(QRectF(m_left, m_top, width, height));
    m_iconImageView->setFrame(QRectF(m_left, m_top + 1, 10, 10));
    QRectF frame = this->frame();
    // Only the height changes: a text 60 high ends at 69, giving 78.
    frame.setHeight(m_contentLabel->frame().bottom() + m_bottom);
    setFrame(frame);
}

#include "moc_KPCommentCellView.cpp"
