/*
 * Lays out a picture over two time texts on a translucent panel and controls when the panel is on
 * view. Each showing gets a number, which lets the end of a fade tell whether the panel was shown
 * again in the meantime.
 */
#include "player/KPPlayerSwipeProgressView.h"

#include "player/KPPlayerColors.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <cmath>

namespace {

constexpr double kIconSide = 55;
constexpr double kFadeSeconds = 0.3;

platform::Label* timeLabel(platform::View* superview, const QColor& colour, platform::TextAlignment alignment)
{
    auto* label = new platform::Label(QRectF(), superview);
    label->setBackgroundColor(QColor());
    label->setTextColor(colour);
    label->setTextAlignment(alignment);
    label->setFont(platform::Font::systemFont(13));
    return label;
}

}  // namespace

KPPlayerSwipeProgressView::KPPlayerSwipeProgressView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    // Adding 0.5 rounds instead of truncating: 165.75 becomes 166, not 165.
    setBackgroundColor(QColor(0, 0, 0, int(0.65 * 255 + 0.5)));
    setCornerRadius(4);
    m_iconImageView = new platform::ImageView(QRectF(), this);
    m_currentTimeLabele = timeLabel(this, kpplayer::kGold, platform::TextAlignment::Right);
    m_totalTimeLabel = timeLabel(this, Qt::white, platform::TextAlignment::Left);
    layoutSubviews();
}

// The left half is rounded up and the right one takes the rest, so the labels meet without a gap:
// a width of 155 gives 78 and 77, with the picture at x = 50.
void KPPlayerSwipeProgressView::layoutSubviews()
{
    const double w = bounds().width();
    m_iconImageView->setFrame(QRectF(std::ceil((w - kIconSide) / 2), 10, kIconSide, kIconSide));
    const double top = m_iconImageView->frame().bottom() + 6;
    const double half = std::ceil(w / 2);
    m_currentTimeLabele->setFrame(QRectF(0, top, half, 15));
    m_totalTimeLabel->setFrame(QRectF(half, top, w - half, 15));
}

void KPPlayerSwipeProgressView::setCurrentTime(const QString& current, const QString& total)
{
    m_currentTimeLabele->setText(current);
    m_totalTimeLabel->setText(total);
}

void KPPlayerSwipeProgressView::show()
{
    ++m_showings;
    // A finished fade leaves alpha at 0, so showing must restore it.
    setAlpha(1);
    setHidden(false);
}

void KPPlayerSwipeProgressView::hide(bool animated)
{
    setAlpha(1);
    if (!animated) {
        setHidden(true);
        return;
    }
    // If the fade starts at showing 3 and show() makes it 4, the numbers differ at the end and the
    // panel stays on view.
    const quint64 showing = m_showings;
    // The view may be deleted during the fade; the guarded pointer is then null and the completion
    // does nothing.
    QPointer<KPPlayerSwipeProgressView> self(this);
    platform::View::animate(kFadeSeconds, [this] { setAlpha(0); },
                            [self, showing](bool finished) {
                                // A swipe that began during the fade keeps its overlay.
                                if (self && finished && self->m_showings == showing)
                                    self->setHidden(true);
                            });
}

#include "moc_KPPlayerSwipeProgressView.cpp"
