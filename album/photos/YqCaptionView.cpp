/*
 * Builds a caption bar's views once, in the constructor, from constant positions and a caption
 * text measured there; later layouts move just the button. A caption changed on the photo
 * afterwards therefore does not reach the bar. Taps travel from the button's target through
 * actionBtn() to the delegate, which is not owned and, when it is a QObject, is watched so that a
 * tap after its destruction goes nowhere.
 */
#include "album/photos/YqCaptionView.h"

#include "album/KPAttributedText.h"
#include "service/KPUtility.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <cmath>

namespace {

const QColor kTextColour(203, 203, 203);
const QColor kLineColour(173, 152, 101);
constexpr double kContentFont = 11;
constexpr double kContentLineSpacing = 3;

}  // namespace

YqCaptionView::YqCaptionView(const std::shared_ptr<YqPhoto>& photo, platform::View* superview)
    : View(QRectF(0, 0, kWidth, kHeight), superview), m_photo(photo)
{
    m_shadeImageView = new platform::ImageView(bounds(), this);
    m_shadeImageView->setImage(KPUtility::imageWithName(QStringLiteral("shade_1_100@2x")));
    m_shadeImageView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    setUserInteractionEnabled(true);
    setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin | platform::AutoresizingFlexibleWidth |
                        platform::AutoresizingFlexibleRightMargin | platform::AutoresizingFlexibleTopMargin);
    setupCaption();
}

void YqCaptionView::setupCaption()
{
    const double width = bounds().width();
    m_titleLabel = new platform::Label(QRectF(10, 27, std::ceil(0.6 * width), 20), this);
    m_titleLabel->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    m_titleLabel->setText(QString::fromUtf8(kPlaceholderTitle));
    m_titleLabel->setBackgroundColor(QColor());
    m_titleLabel->setFont(platform::Font::systemFont(15));
    m_titleLabel->setTextColor(kTextColour);

    // At a width of 320 the title is 192 wide and spans 10 to 202. The button then starts at 202,
    // is 320 - 192 - 20 = 108 wide and ends at 310, 10 short of the right edge.
    const QRectF title = m_titleLabel->frame();
    m_actionBtn = new platform::Button(
        QRectF(title.right(), title.top() + 2, width - title.width() - 20, 18));
    m_actionBtn->setTitle(QString::fromUtf8(kActionTitle), platform::ControlStateNormal);
    m_actionBtn->setTitleFont(platform::Font::systemFont(12));
    m_actionBtn->setTitleColor(m_titleLabel->textColor(), platform::ControlStateNormal);
    m_actionBtn->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Right);
    m_actionBtn->addTarget(platform::ControlEventTouchUpInside,
                           [this](platform::Control* sender) { actionBtn(static_cast<platform::Button*>(sender)); },
                           this);
    addSubview(m_actionBtn);

    m_spaceLineView = new platform::View(QRectF(9, title.bottom() + 5, width, 0.5), this);
    m_spaceLineView->setBackgroundColor(kLineColour);
    m_spaceLineView->setAutoresizingMask(platform::AutoresizingFlexibleWidth);

    const double height = bounds().height();
    m_contentLabel = new platform::Label(QRectF(11, height - 47, width - 22, 47).toAlignedRect(), this);
    m_contentLabel->setOpaque(false);
    m_contentLabel->setBackgroundColor(QColor());
    m_contentLabel->setTextAlignment(platform::TextAlignment::Left);
    m_contentLabel->setNumberOfLines(2);
    m_contentLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    m_contentLabel->setTextColor(m_titleLabel->textColor());
    m_contentLabel->setFont(platform::Font::systemFont(kContentFont));
    m_contentLabel->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    if (platform::DeviceProfile::current().systemVersionNumber() < 7) {
        m_contentLabel->setShadowColor(Qt::black);
        m_contentLabel->setShadowOffset(QSizeF(1, 1));
    }
    // Without a photo the content label keeps its first frame and gets no text.
    if (m_photo) {
        // An empty caption becomes a single space, so measuring and drawing have a character to
        // work on.
        const QString caption = m_photo->caption().isEmpty() ? QStringLiteral(" ") : m_photo->caption();
        const QFont font = platform::Font::systemFont(kContentFont);
        const double measured =
            std::ceil(KPAttributedText::boundingHeight(caption, font, kContentLineSpacing, m_contentLabel->frame().width()));
        m_contentLabel->setLineSpacing(kContentLineSpacing);
        m_contentLabel->setText(caption);
        QRectF frame = m_contentLabel->frame();
        frame.translate(0, 8);
        // The label shrinks to short text but does not grow past its 47 points: a measured height
        // of 16 gives 16, while one of 60 stays at 47.
        if (measured < frame.height())
            frame.setHeight(measured);
        m_contentLabel->setFrame(frame);
    }
}

// The cast finds out whether the delegate is also a QObject. If so, the weak pointer turns null
// when it dies; if not, the delegate must be cleared with a null one before it is destroyed.
void YqCaptionView::setDelegate(YqCaptionViewDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateTracked = !m_delegateObject.isNull();
}

void YqCaptionView::actionBtn(platform::Button* button)
{
    if (m_delegateTracked && m_delegateObject.isNull())
        return;
    if (m_delegate)
        m_delegate->YqCaptionView_didTapActionBtn(this, button);
}

QSizeF YqCaptionView::sizeThatFits(const QSizeF&) const
{
    return bounds().size();
}

// The title may have changed width with the bar, so the button moves to its new right edge and
// keeps its own width. A title that now ends at 257 puts the 108-point button at 257 to 365.
void YqCaptionView::layoutSubviews()
{
    View::layoutSubviews();
    QRectF frame = m_actionBtn->frame();
    frame.moveLeft(m_titleLabel->frame().right());
    m_actionBtn->setFrame(frame);
}

#include "moc_YqCaptionView.cpp"
