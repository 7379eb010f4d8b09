/*
 * Places numbered buttons row by row and finds them again by tag, so no list of buttons is kept
 * beside the subviews. showCount has to run before the other calls can have a visible effect,
 * because updateBtnState and hightLightBtn both reach their buttons through buttonAt. The only
 * state carried between calls is the grid's height and the index of the highlighted button.
 */
#include "album/KPEpisodeBtnView.h"

#include "album/KPEpisodeBtn.h"
#include "album/KPFreeListModel.h"
#include "common/KPVideoListModel.h"

#include <algorithm>
#include <limits>

KPEpisodeBtnView::KPEpisodeBtnView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
}

int KPEpisodeBtnView::columns() const
{
    // A grid narrower than one pitch still lays its buttons out, one per row.
    return std::max(1, int(bounds().width() / kColumnPitch));
}

void KPEpisodeBtnView::showCount(int count, std::function<void(platform::Control*)> action)
{
    // At a width of 320, int(320 / 52) gives 6 columns, so i = 13 goes to row 2, column 1, with
    // its origin at (52, 78).
    const int perRow = columns();
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        auto* button = new KPEpisodeBtn(QRectF(column * kColumnPitch, row * kRowPitch, kButtonWidth, kButtonHeight),
                                        this);
        button->setTag(kTagBase + i);
        button->setTitle(QString::number(i + 1));
        if (action)
            button->addTarget(platform::ControlEventTouchUpInside, action, this);
        // Rows never go back up as i grows, so the last pass leaves the lowest bottom: 14 buttons
        // in 6 columns end at 78 + 30 = 108.
        m_shareY = float(button->frame().bottom());
    }
    QRectF frame = this->frame();
    frame.setHeight(m_shareY);
    setFrame(frame);
}

KPEpisodeBtn* KPEpisodeBtnView::buttonAt(qint64 index) const
{
    // The upper bound keeps kTagBase + int(index) from overflowing and the narrowing from qint64
    // from losing digits.
    if (index < 0 || index > std::numeric_limits<int>::max() - kTagBase)
        return nullptr;
    for (platform::View* view : subviews()) {
        if (view->tag() == kTagBase + int(index))
            return qobject_cast<KPEpisodeBtn*>(view);
    }
    return nullptr;
}

void KPEpisodeBtnView::updateBtnState(const KPFreeListModel& freeList, const KPVideoListModel& videoList)
{
    for (qsizetype i = 0; i < videoList.video.size(); ++i) {
        KPEpisodeBtn* button = buttonAt(i);
        if (!button)
            continue;
        // The button gets one call per free entry, matching or not. A match may be followed by
        // calls with false, so this relies on false leaving an earlier badge in place.
        for (const KPFreeModel& free : freeList.freeArray)
            button->updateBtnState(videoList.video.at(i).vid == free.vid);
    }
}

void KPEpisodeBtnView::hightLightBtn(qint64 index)
{
    if (index == m_currentBtn)
        return;
    if (KPEpisodeBtn* button = buttonAt(index))
        button->disableBtn(true);
    // The early return ensures that the two indexes differ, so restoring the old button cannot
    // undo the new fill. An index of -1 finds no button above and simply clears the highlight.
    if (m_currentBtn != -1) {
        if (KPEpisodeBtn* previous = buttonAt(m_currentBtn))
            previous->disableBtn(false);
    }
    m_currentBtn = index;
}

#include "moc_KPEpisodeBtnView.cpp"
