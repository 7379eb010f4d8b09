/*
 * Lays out the playback controls and stands between them and the delegate. The play button toggles
 * the bar's own state and asks the delegate to play or pause, while slider events and definition
 * taps are handed straight on. In the other direction the setters change what is shown without
 * sending the delegate anything.
 */
#include "player/KPPlayerBottomView.h"

#include "player/KPPlayerColors.h"
#include "service/KPUtility.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

namespace {

constexpr double kPlayWidth = 55;
constexpr double kTimeX = 50;
constexpr double kTimeWidth = 50;
constexpr double kTimeHeight = 15;
constexpr double kDefinitionSide = 44;
constexpr double kGap = 11;

// Both time labels come from here and differ only in alignment, so each text sits against its end
// of the slider.
platform::Label* timeLabel(platform::View* superview, platform::TextAlignment alignment)
{
    auto* label = new platform::Label(QRectF(), superview);
    label->setBackgroundColor(QColor());
    label->setTextColor(Qt::white);
    label->setFont(platform::Font::systemFont(12));
    label->setTextAlignment(alignment);
    label->setText(QStringLiteral("00:00"));
    return label;
}

}  // namespace

KPPlayerBottomView::KPPlayerBottomView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    // Translucent black behind opaque controls: the bar's own alpha is the fade's.
    setBackgroundColor(QColor(0, 0, 0, 128));

    m_playButton = new platform::Button(QRectF(), this);
    m_playButton->setBackgroundColor(QColor());
    m_playButton->setContentEdgeInsets(platform::EdgeInsets(8, 11, 8, 11));
    // Matches the initial m_isPlaying of false.
    showPlayPictures(false);
    m_playButton->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { playAction(); }, this);

    m_timeLineLabel = timeLabel(this, platform::TextAlignment::Right);

    m_definitionButton = new platform::Button(QRectF(), this);
    m_definitionButton->setBackgroundColor(QColor());
    // Stands until setDefinitionName replaces it.
    m_definitionButton->setTitle(QStringLiteral("高清"));
    m_definitionButton->setTitleFont(platform::Font::systemFont(11));
    m_definitionButton->setTitleColor(Qt::white);
    m_definitionButton->setTitleColor(kpplayer::kGold, platform::ControlStateHighlighted);
    m_definitionButton->setBackgroundImage(KPUtility::imageWithName(QStringLiteral("btn_definition_normal@2x")));
    m_definitionButton->setBackgroundImage(KPUtility::imageWithName(QStringLiteral("btn_definition_tap@2x")),
                                           platform::ControlStateHighlighted);
    m_definitionButton->addTarget(
        platform::ControlEventTouchUpInside,
        [this](platform::Control*) {
            if (auto* d = m_delegate.get())
                d->changDefinitionAction();
        },
        this);

    m_totalTimeLabel = timeLabel(this, platform::TextAlignment::Left);

    m_slider = new KPPlayerProgressSlider(QRectF(0, 0, 100, frame.height()), this);
    m_slider->setBackgroundColor(QColor());
    m_slider->setSlideDelegate(this);
    // Gives the controls their frames at once; it uses all five, so it must come after the last
    // one is made.
    layoutSubviews();
}

KPPlayerBottomView::~KPPlayerBottomView()
{
    // The slider is not deleted in this body, so its pointer back is cleared before this object
    // stops being a valid delegate.
    m_slider->setSlideDelegate(nullptr);
}

void KPPlayerBottomView::layoutSubviews()
{
    // The fixed controls are placed first and the slider takes what is left. At a width of 375 the
    // definition button starts at 375 - 11 - 44 = 320 and the total time at 320 - 11 - 50 = 259.
    // The elapsed time ends at 50 + 50 = 100, so the slider is 159 wide.
    const double w = bounds().width();
    const double h = bounds().height();
    m_playButton->setFrame(QRectF(0, 0, kPlayWidth, h));
    m_timeLineLabel->setFrame(QRectF(kTimeX, (h - kTimeHeight) / 2, kTimeWidth, kTimeHeight));
    m_definitionButton->setFrame(
        QRectF(w - kGap - kDefinitionSide, (h - kDefinitionSide) / 2, kDefinitionSide, kDefinitionSide));
    m_totalTimeLabel->setFrame(
        QRectF(m_definitionButton->frame().x() - kGap - kTimeWidth, (h - kTimeHeight) / 2, kTimeWidth, kTimeHeight));
    const double left = m_timeLineLabel->frame().right();
    m_slider->setFrame(QRectF(left, 0, m_totalTimeLabel->frame().x() - left, h));
}

void KPPlayerBottomView::showPlayPictures(bool pause)
{
    const QString normal = pause ? QStringLiteral("btn_video_pause_normal@2x") : QStringLiteral("btn_video_play_normal@2x");
    const QString tap = pause ? QStringLiteral("btn_video_pause_tap@2x") : QStringLiteral("btn_video_play_tap@2x");
    m_playButton->setImage(KPUtility::imageWithName(normal));
    m_playButton->setImage(KPUtility::imageWithName(tap), platform::ControlStateHighlighted);
}

void KPPlayerBottomView::playAction()
{
    // The flag changes after the first delegate call: isPlaying() still gives the old state inside
    // pauseVideoAction and playVideoAction, but the new one in didPauseManually. The delegate is
    // fetched again for the second message because the first may have changed or cleared it.
    if (m_isPlaying) {
        showPlayPictures(false);
        if (auto* d = m_delegate.get())
            d->pauseVideoAction();
        m_isPlaying = false;
        if (auto* d = m_delegate.get())
            d->didPauseManually();
    } else {
        showPlayPictures(true);
        if (auto* d = m_delegate.get())
            d->playVideoAction();
        m_isPlaying = true;
    }
}

void KPPlayerBottomView::setIsPlaying(bool playing)
{
    // Sends no message, so the delegate can mirror the player's real state here without starting
    // another play or pause.
    m_isPlaying = playing;
    showPlayPictures(playing);
}

void KPPlayerBottomView::setProgress(double progress)
{
    // Values outside the range leave the slider as it was; they are not clamped.
    if (progress >= 0 && progress <= 1)
        m_slider->setProgressValue(progress);
}

void KPPlayerBottomView::setBuffer(double buffer)
{
    // Measured against the progress already on the slider, so new progress should be set first.
    // With progress at 0.5, a buffer of 0.4 is ignored and 0.6 is taken.
    if (buffer >= m_slider->progressValue() && buffer <= 1)
        m_slider->setBufferValue(buffer);
}

void KPPlayerBottomView::setCurrentTime(const QString& text)
{
    m_timeLineLabel->setText(text);
}

void KPPlayerBottomView::setTotalTime(const QString& text)
{
    m_totalTimeLabel->setText(text);
}

void KPPlayerBottomView::setDefinitionName(const QString& name)
{
    m_definitionButton->setTitle(name);
}

void KPPlayerBottomView::enableControls(bool enabled)
{
    m_slider->setEnabled(enabled);
    m_playButton->setEnabled(enabled);
    m_definitionButton->setEnabled(enabled);
}

void KPPlayerBottomView::setLiving(bool living)
{
    m_living = living;
    m_slider->setLiving(living);
    // The faint white has alpha 102, from 0.4 * 255 + 0.5 truncated.
    const QColor colour = living ? QColor(255, 255, 255, int(0.4 * 255 + 0.5)) : QColor(Qt::white);
    m_timeLineLabel->setTextColor(colour);
    m_totalTimeLabel->setTextColor(colour);
    // Leaving the live form restores the white colour but not the times; they stay "00:00" until
    // setCurrentTime and setTotalTime are called.
    if (living) {
        m_timeLineLabel->setText(QStringLiteral("00:00"));
        m_totalTimeLabel->setText(QStringLiteral("00:00"));
    }
}

void KPPlayerBottomView::beginDragSlider(KPPlayerProgressSlider*)
{
    if (auto* d = m_delegate.get())
        d->beginDragging();
}

void KPPlayerBottomView::changingProgressValue(double value)
{
    // The value passes through unchanged; the bar itself does not update the elapsed time during a
    // drag.
    if (auto* d = m_delegate.get())
        d->progressChanging(value);
}

void KPPlayerBottomView::didChangeProgressValue(double value)
{
    if (auto* d = m_delegate.get())
        d->progressDidChanged(value);
}

void KPPlayerBottomView::endDragSlider(KPPlayerProgressSlider*)
{
    if (auto* d = m_delegate.get())
        d->endDragging();
}

#include "moc_KPPlayerBottomView.cpp"
