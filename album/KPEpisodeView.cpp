/*
 * Stacks a title, a grid of episode buttons and a plot button, and turns their taps into delegate
 * messages. The constructor creates the three children without their final places; episodeCount
 * then fills the grid, measures it, and positions everything from top to bottom before showing the
 * section. Badge and highlight calls pass straight to the grid, so they need episodeCount to have
 * built the buttons first. A tap travels from the grid's button through selectedBtn, which turns
 * the tag back into an index.
 */
#include "album/KPEpisodeView.h"

#include "album/KPEpisodeBtnView.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

void KPEpisodeViewDelegate::KPEpisodeView_didSelectedAtItemIndex(KPEpisodeView*, qint64) {}
void KPEpisodeViewDelegate::KPEpisodeViewDidSelectedActionEpisode(KPEpisodeView*) {}

namespace {

const QColor kLightGrey(203, 203, 203);
const QColor kHairline(98, 86, 58);

}  // namespace

KPEpisodeView::KPEpisodeView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    m_episodeLabel = new platform::Label(QRectF(), this);
    m_episodeLabel->setText(QStringLiteral("剧集"));
    m_episodeLabel->setFont(platform::Font::systemFont(12));
    m_episodeLabel->setTextColor(kLightGrey);
    m_episodeLabel->setBackgroundColor(QColor());

    m_episodeBtnView = new KPEpisodeBtnView(QRectF(0, 0, bounds().width(), 0), this);

    m_plotDetailsBtn = new platform::Button(platform::Button::Type::Custom, this);
    m_plotDetailsBtn->setTitle(QStringLiteral("分集剧情>"));
    m_plotDetailsBtn->setTitleFont(platform::Font::systemFont(14));
    m_plotDetailsBtn->setTitleColor(kLightGrey);
    m_plotDetailsBtn->setContentHorizontalAlignment(platform::ContentHorizontalAlignment::Center);
    m_plotDetailsBtn->addTarget(platform::ControlEventTouchUpInside,
                                [this](platform::Control* sender) { selectedPlot(sender); }, this);
    setHidden(true);
}

void KPEpisodeView::episodeCount(int count)
{
    if (count < 1)
        return;
    setHidden(false);
    const double width = bounds().width();
    // The width must be in place before showCount, which derives its columns from it. The height
    // and top are provisional: the grid's real height is known only after the buttons exist.
    m_episodeBtnView->setFrame(QRectF(1, 0, width, 0));
    // showCount adds buttons and removes none, so a second call would lay a second set with the
    // same tags over the first.
    m_episodeBtnView->showCount(count, [this](platform::Control* button) { selectedBtn(button); });
    m_episodeLabel->setFrame(QRectF(0, 0, width, 12));
    // The grid keeps the height it gave itself and moves below the title. For 14 episodes at a
    // width of 320 the grid is 108 high and runs from 22 to 130, the plot button from 145 to 189,
    // and the section becomes 189 high.
    m_episodeBtnView->setFrame(
        QRectF(1, m_episodeLabel->frame().bottom() + 10, width, m_episodeBtnView->frame().height()));
    m_plotDetailsBtn->setFrame(QRectF(0, m_episodeBtnView->frame().bottom() + 15, width, 44));
    QRectF frame = this->frame();
    frame.setHeight(m_plotDetailsBtn->frame().bottom());
    setFrame(frame);
    // The hairlines are drawn from the plot button's frame, which has just moved.
    setNeedsDisplay();
}

void KPEpisodeView::updateBtnState(const KPFreeListModel& freeList, const KPVideoListModel& videoList)
{
    m_episodeBtnView->updateBtnState(freeList, videoList);
}

void KPEpisodeView::hightLightBtn(qint64 index)
{
    m_episodeBtnView->hightLightBtn(index);
}

void KPEpisodeView::selectedBtn(platform::Control* button)
{
    if (!button)
        return;
    // The delegate is looked up at the time of the tap, so one set after the buttons were built is
    // still reached, and without one the tap does nothing. Tag 1005 is reported as index 5.
    if (KPEpisodeViewDelegate* delegate = m_delegate.get())
        delegate->KPEpisodeView_didSelectedAtItemIndex(this, button->tag() - KPEpisodeBtnView::kTagBase);
}

void KPEpisodeView::selectedPlot(platform::Control*)
{
    if (KPEpisodeViewDelegate* delegate = m_delegate.get())
        delegate->KPEpisodeViewDidSelectedActionEpisode(this);
}

void KPEpisodeView::drawRect(QPainter* painter, const QRectF&)
{
    if (isHidden() || bounds().height() <= 0)
        return;
    const QRectF plot = m_plotDetailsBtn->frame();
    painter->fillRect(QRectF(0, plot.top(), bounds().width(), 0.5), kHairline);
    // The section ends at the plot button's bottom, so this line starts half a point higher to
    // stay inside the view.
    painter->fillRect(QRectF(0, plot.bottom() - 0.5, bounds().width(), 0.5), kHairline);
}

#include "moc_KPEpisodeView.cpp"
