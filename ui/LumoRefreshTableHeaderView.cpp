#include "ui/LumoRefreshTableHeaderView.h"

#include "ui/KPSystemVersion.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <algorithm>
#include <numbers>

LumoRefreshTableHeaderView::LumoRefreshTableHeaderView(const QRectF& frame, platform::View* superview)
    : LumoRefreshTableHeaderView(frame, QString::fromLatin1(kDefaultArrowImageName), QColor(102, 102, 102),
                                 superview)
{
}

LumoRefreshTableHeaderView::LumoRefreshTableHeaderView(const QRectF& frame, const QString& arrowImageName,
                                                       const QColor& textColor, platform::View* superview)
    : LumoRefreshView(frame, superview)
{
    const double w = frame.width();
    const double h = frame.height();
    Frames frames;
    frames.lastUpdated = QRectF(0, h - 22, w, 8);
    frames.status = QRectF(0, h - 42, w, platform::Font::lineHeight(platform::Font::boldSystemFont(12)));
    frames.arrow = QRectF(90, h - 42, 16, 17);
    frames.activity = QRectF(90, h - 42, 20, 20);
    build(frames, arrowImageName, textColor);
}

QString LumoRefreshTableHeaderView::lastUpdatedFormat() const
{
    return localized("上次刷新时间: %@");
}

void LumoRefreshTableHeaderView::layoutSubviews()
{
    LumoRefreshView::layoutSubviews();
    const double h = bounds().height();
    platform::Label* status = statusLabel();
    platform::Label* line = lastUpdatedLabel();
    QRectF s = status->frame();
    if (line->isHidden()) {
        s.moveTop(h - 37);
        status->setFrame(s);
        return;
    }
    QRectF l = line->frame();
    l.moveTop(s.bottom());
    line->setFrame(l);
    s.moveTop(h - 52);
    status->setFrame(s);
}

void LumoRefreshTableHeaderView::setState(qint64 state)
{
    if (state == kStatePulling) {
        statusLabel()->setText(localized("松开即可刷新"));
        turnArrow(std::numbers::pi, kArrowTurnSeconds);
    } else if (state == kStateNormal) {
        if (this->state() == kStatePulling)
            turnArrow(0, kArrowTurnSeconds);
        showNormal("下拉刷新", 0);
    } else if (state == kStateLoading) {
        setHidden(false);
        showLoading();
    }
    storeState(state);
}

void LumoRefreshTableHeaderView::lumoRefreshScrollViewDidScroll(platform::ScrollView* scrollView)
{
    const double t = insets().top;
    const double y = scrollView->contentOffset().y();
    // At rest the header lies under the see-through bar that the top inset leaves room
    // for; it only shows once pulled below that bar.
    setHidden(state() != kStateLoading && y >= -std::max(t, scrollView->contentInset().top));
    if (state() == kStateLoading) {
        // Keeps the header in view while it is pulled, and gives the room back as the
        // content is scrolled up over it.
        platform::EdgeInsets inset = insets();
        inset.top = std::min(std::max(-y, 0.0), kLoadingHeight) + t;
        scrollView->setContentInset(inset);
        return;
    }
    if (!scrollView->isDragging())
        return;
    const bool loading = delegateIsLoading();
    if (state() == kStatePulling && y > -(t + kTriggerDistance) && y < 0 && !loading)
        setState(kStateNormal);
    else if (state() == kStateNormal && y < -(t + kTriggerDistance) && !loading)
        setState(kStatePulling);
    if (scrollView->contentInset().top != 0)
        restInset(scrollView, insets());
}

void LumoRefreshTableHeaderView::lumoRefreshScrollViewDidEndDragging(platform::ScrollView* scrollView)
{
    const double t = insets().top;
    if (scrollView->contentOffset().y() > -(t + kTriggerDistance) || delegateIsLoading())
        return;
    triggerRefresh(0);
    const QPointF released = scrollView->contentOffset();
    setState(kStateLoading);
    platform::EdgeInsets open = insets();
    open.top = t + kLoadingHeight;
    // From system 8 on, changing the inset also moves the offset; it is put back where
    // the finger let go.
    const bool keepOffset = KPSystemVersion::compareWith(QStringLiteral("8.0")) >= 0;
    platform::View::animate(kOpenSeconds, [&] {
        scrollView->setContentInset(open);
        if (keepOffset)
            scrollView->setContentOffset(QPointF(0, released.y()));
    });
}

void LumoRefreshTableHeaderView::finishPullToRefresh(platform::ScrollView* scrollView)
{
    if (state() == kStateLoading)
        return;
    triggerRefresh(0);
    setState(kStateLoading);
    platform::EdgeInsets open = insets();
    open.top = insets().top + kLoadingHeight;
    platform::View::animate(kOpenSeconds, [&] { scrollView->setContentInset(open); });
}

void LumoRefreshTableHeaderView::lumoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView* scrollView)
{
    // Off screen too the list goes back to its own resting inset: a list kept clear of a
    // see-through bar must not come back under it.
    if (scrollView->window())
        platform::View::animate(kCloseSeconds, [&] { scrollView->setContentInset(insets()); });
    else
        scrollView->setContentInset(insets());
    setState(kStateNormal);
    // The list goes back to rest under the bar; a later pull shows the header again.
    setHidden(true);
}

#include "moc_LumoRefreshTableHeaderView.cpp"
