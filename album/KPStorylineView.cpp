/*
 * Builds a card once, from the constructor, and derives its height from the measured plot text.
 * The labels take their text at that moment; replacing the stored model later does not refill
 * them.
 */
#include "album/KPStorylineView.h"

#include "album/KPAttributedText.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <algorithm>
#include <cmath>

KPStorylineView::KPStorylineView(const KPStorylineModel& model, platform::View* superview)
    : platform::View(QRectF(), superview), m_storylineModel(model)
{
    createStorylineView();
}

void KPStorylineView::createStorylineView()
{
    const platform::Window* window = platform::Window::keyWindow();
    const double screenWidth =
        window ? window->bounds().width() : platform::DeviceProfile::current().screenSize.width();
    // A screen 320 wide gives a card 304 wide, 8 points in from either side. The zero height is
    // provisional until the plot has been measured.
    const double width = std::floor(screenWidth) - 16;
    setFrame(QRectF(8, 10, width, 0));

    m_titleLabel = new platform::Label(QRectF(7, 10, width - 20, 14), this);
    m_titleLabel->setText(m_storylineModel.title);
    m_titleLabel->setFont(platform::Font::boldSystemFont(16));
    m_titleLabel->setTextColor(QColor(203, 203, 203));
    m_titleLabel->setBackgroundColor(QColor());
    m_titleLabel->setTextAlignment(platform::TextAlignment::Left);

    m_plotLabel = new platform::Label(QRectF());
    m_plotLabel->setText(m_storylineModel.intro);
    m_plotLabel->setFont(platform::Font::systemFont(14));
    m_plotLabel->setTextColor(QColor(90, 90, 90));
    m_plotLabel->setBackgroundColor(QColor());
    m_plotLabel->setNumberOfLines(0);
    m_plotLabel->setLineBreakMode(platform::LineBreakMode::WordWrap);
    m_plotLabel->setTextAlignment(platform::TextAlignment::Left);
    // The text is measured with the label's own font and at the width the label gets below. The
    // three must stay in step, or the lines wrap differently from what was measured and the height
    // no longer fits.
    const double plotHeight = std::min(
        KPAttributedText::boundingHeight(m_storylineModel.intro, m_plotLabel->font(), 0, width - 14), kMaxPlotHeight);
    m_plotLabel->setFrame(QRectF(10, 36, width - 14, plotHeight));

    // The plot starts at 36, so adding 49 leaves 13 points under it: a plot 100 high gives a card
    // 149 high.
    setFrame(QRectF(8, 10, width, plotHeight + 49));
    setBackgroundColor(QColor(34, 34, 34));
    setBorderWidth(0.5);
    setBorderColor(QColor(57, 57, 57));
    setClipsToBounds(true);
    addSubview(m_plotLabel);
}

#include "moc_KPStorylineView.cpp"
