/*
 * Keeps two fractions, played and loaded, and turns them into bar widths on an inset track. Values
 * come from the owner through the setters or from a finger, whose position becomes a fraction and
 * goes through the same progress setter. The thumb's highlighted state doubles as the drag flag,
 * so a touch that began while the control was disabled is ignored to its end.
 */
#include "player/KPPlayerProgressSlider.h"

#include "player/KPPlayerColors.h"
#include "service/KPUtility.h"

#include "platform/ui/views/Button.h"
#include "platform/ui/views/Touch.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTrackMargin = 8;
constexpr double kThumbSide = 17;

platform::View* bar(const QRectF& frame, const QColor& colour, platform::View* superview)
{
    auto* view = new platform::View(frame, superview);
    view->setBackgroundColor(colour);
    view->setCornerRadius(1);
    view->setUserInteractionEnabled(false);
    return view;
}

}  // namespace

KPPlayerProgressSlider::KPPlayerProgressSlider(const QRectF& frame, platform::View* superview)
    : platform::Control(frame, superview)
{
    const double w = frame.width();
    const double y0 = std::ceil((frame.height() - 1) / 2);
    m_backgroudView = bar(QRectF(10, y0, w - 20, 1), Qt::white, this);
    m_bufferView = bar(QRectF(10, y0, 0, 1), kpplayer::kBufferColour, this);
    m_progressView = bar(QRectF(10, y0, 0, 1), kpplayer::kGold, this);
    m_thumbButton = new platform::Button(QRectF(0, 0, kThumbSide, kThumbSide), this);
    m_thumbButton->setImage(KPUtility::imageWithName(QStringLiteral("track_thumb_normal@2x")));
    m_thumbButton->setImage(KPUtility::imageWithName(QStringLiteral("track_thumb_tap@2x")),
                            platform::ControlStateHighlighted);
    m_thumbButton->setUserInteractionEnabled(false);
    setExclusiveTouch(true);
}

// Read from the track's frame, not the bounds, so the track must be laid out before anything sized
// by it.
double KPPlayerProgressSlider::trackWidth() const
{
    return m_backgroudView->frame().width();
}

bool KPPlayerProgressSlider::isDragging() const
{
    return m_thumbButton->isHighlighted();
}

// The track goes first because trackWidth() reads its frame, and the thumb last because it follows
// the played bar's right edge. At a width of 316 the track is 300; a progress of 0.25 gives a bar
// from 8 to 83 and a thumb centred at 83.
void KPPlayerProgressSlider::layoutSubviews()
{
    const QRectF b = bounds();
    const double y0 = std::ceil((b.height() - 1) / 2);
    m_backgroudView->setFrame(QRectF(kTrackMargin, y0, b.width() - 2 * kTrackMargin, 1));
    const double track = trackWidth();
    m_bufferView->setFrame(QRectF(kTrackMargin, y0, track * m_bufferValue, 1));
    m_progressView->setFrame(QRectF(kTrackMargin, y0, track * m_progressValue, 1));
    placeThumb();
}

void KPPlayerProgressSlider::placeThumb()
{
    const QRectF progress = m_progressView->frame();
    m_thumbButton->setCenter(QPointF(progress.right(), bounds().height() / 2));
}

void KPPlayerProgressSlider::setProgressValue(double value)
{
    // Clamping would let not-a-number through, as comparisons with it are false, and it would end
    // up as a width.
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (value == m_progressValue)
        return;
    m_progressValue = value;
    QRectF progress = m_progressView->frame();
    progress.setWidth(trackWidth() * value);
    m_progressView->setFrame(progress);
    // Progress past the loaded share pulls it along: with 0.3 loaded, a progress of 0.5 makes both
    // 0.5. Going back leaves the loaded share as it is.
    if (value > m_bufferValue)
        setBufferValue(value);
    placeThumb();
}

void KPPlayerProgressSlider::setBufferValue(double value)
{
    // The negated range test also rejects not-a-number.
    if (!(value >= 0 && value <= 1) || value == m_bufferValue)
        return;
    m_bufferValue = value;
    m_bufferView->setFrame(
        QRectF(kTrackMargin, std::ceil((bounds().height() - 1.5) / 2), trackWidth() * value, 1.5));
}

// Hides the bars but keeps both values, so leaving live mode shows them again.
void KPPlayerProgressSlider::setLiving(bool living)
{
    m_living = living;
    m_backgroudView->setBackgroundColor(living ? kpplayer::kLiveTrackColour : QColor(Qt::white));
    m_bufferView->setHidden(living);
    m_progressView->setHidden(living);
    m_thumbButton->setHidden(living);
}

void KPPlayerProgressSlider::updateValue(const platform::Touch& touch)
{
    const double track = trackWidth();
    if (track <= 0)
        return;
    // Measured from the slider's edge, not the track's, as the control always did.
    const double x = std::min(touch.locationInView(this).x(), track);
    // On a 300 point track, x = 150 gives 0.5 and x = 310 is cut to 1; a negative x is clamped to
    // 0 by the setter.
    setProgressValue(x / track);
}

// Starts the drag without changing the value, which follows once the finger moves or lifts.
void KPPlayerProgressSlider::touchesBegan(const platform::Touch&)
{
    if (!isEnabled())
        return;
    m_thumbButton->setHighlighted(true);
    if (auto* d = m_slideDelegate.get())
        d->beginDragSlider(this);
}

void KPPlayerProgressSlider::touchesMoved(const platform::Touch& touch)
{
    if (!isDragging())
        return;
    updateValue(touch);
    if (auto* d = m_slideDelegate.get())
        d->changingProgressValue(m_progressValue);
}

void KPPlayerProgressSlider::touchesEnded(const platform::Touch& touch)
{
    if (!isDragging())
        return;
    // Ends the drag before the delegate hears of it, and the final position is taken before it is
    // reported.
    m_thumbButton->setHighlighted(false);
    updateValue(touch);
    if (auto* d = m_slideDelegate.get())
        d->didChangeProgressValue(m_progressValue);
    // Fetched again, as the message before may have changed or cleared the delegate.
    if (auto* d = m_slideDelegate.get())
        d->endDragSlider(this);
}

// Keeps the value of the last move and reports only the end of the drag, with no final value.
void KPPlayerProgressSlider::touchesCancelled(const platform::Touch&)
{
    if (!isDragging())
        return;
    m_thumbButton->setHighlighted(false);
    if (auto* d = m_slideDelegate.get())
        d->endDragSlider(this);
}

#include "moc_KPPlayerProgressSlider.cpp"
