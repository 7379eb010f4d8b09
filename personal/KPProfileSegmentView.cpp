/*
 * Shows three equal-width buttons and keeps their look in step with a single index, m_selected.
 * The constructor makes the buttons, then places and styles them through the methods that later
 * changes use as well. A tap runs select(), which stores the index, restyles the whole bar and
 * then tells the delegate. Layout and styling stay apart: one sets only frames, the other only
 * images, titles and colours.
 */
#include "personal/KPProfileSegmentView.h"

#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "ui/KPSegmentButton.h"

#include <QPainter>

#include <cmath>

namespace {

const QColor kChosenColour(195, 160, 96);
const QColor kOtherColour(93, 93, 93);

struct Tab {
    const char* image;
};
// Base names in button order; restyle() adds "_selected@2x" or "_normal@2x", so the first tab
// loads "btn_watching_record_selected@2x" while it is chosen.
const Tab kTabs[3] = {{"btn_watching_record"}, {"btn_attention"}, {"btn_purchased"}};

}  // namespace

KPProfileSegmentView::KPProfileSegmentView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    setBackgroundColor(QColor());
    m_purchasedTitle = KPUser::shareInstance().isReviewStage() ? QStringLiteral("已购买") : QStringLiteral("计时单片");
    // A segment button places its icon and title from the frame it is made with.
    const double width = std::ceil(float(frame.width()) / 3.0f);
    for (int i = 0; i < 3; ++i) {
        auto* button = new KPSegmentButton(QRectF(i * width, 0, width, frame.height()), this);
        button->setTag(i);
        button->addTarget(platform::ControlEventTouchUpInside, [this, i](platform::Control*) { select(i); }, this);
        m_buttons[i] = button;
    }
    layoutSubviews();
    restyle();
}

KPProfileSegmentViewDelegate* KPProfileSegmentView::delegate() const
{
    return m_delegate.get();
}

void KPProfileSegmentView::setDelegate(KPProfileSegmentViewDelegate* delegate)
{
    m_delegate.reset(delegate);
}

void KPProfileSegmentView::layoutSubviews()
{
    platform::View::layoutSubviews();
    // Rounded up to whole points: a bar 320 wide gives 107 a button, so the three span 321 and
    // leave no gap at the right.
    const double width = std::ceil(float(bounds().width()) / 3.0f);
    double x = 0;
    for (KPSegmentButton* button : m_buttons) {
        button->setFrame(QRectF(x, 0, width, bounds().height()));
        x += width;
    }
}

void KPProfileSegmentView::restyle()
{
    const QString titles[3] = {QStringLiteral("观看记录"), QStringLiteral("关注"), m_purchasedTitle};
    for (int i = 0; i < 3; ++i) {
        const bool chosen = i == m_selected;
        const QString image = QString::fromLatin1(kTabs[i].image)
            + (chosen ? QStringLiteral("_selected@2x") : QStringLiteral("_normal@2x"));
        m_buttons[i]->setImage(KPUtility::imageWithName(image), titles[i], chosen ? kChosenColour : kOtherColour,
                               chosen);
    }
}

void KPProfileSegmentView::select(int index)
{
    // Stored and drawn before the delegate is told, so a delegate that reads selectedIndex() gets
    // the new tab.
    m_selected = index;
    restyle();
    if (KPProfileSegmentViewDelegate* d = delegate())
        d->segmentViewSelected(index);
}

void KPProfileSegmentView::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(QRectF(rect.left(), rect.top(), rect.width(), 0.5), QColor(57, 57, 57));
    painter->fillRect(QRectF(rect.left(), rect.top() + 0.5, rect.width(), rect.height() - 1), QColor(34, 34, 34));
}

#include "moc_KPProfileSegmentView.cpp"
