/*
 * Turns any scroll past the end of the content into a request for the next page. The scroll
 * handler asks the delegate, switches to the loading state and widens the bottom inset; the
 * finished handler restores the resting inset and the normal state. The owner must report both
 * events, or the strip stays open.
 */
#include "ui/LumoRefreshTableFooterView.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <numbers>

LumoRefreshTableFooterView::LumoRefreshTableFooterView(const QRectF& frame, platform::View* superview)
    : LumoRefreshTableFooterView(frame, QString::fromLatin1(kDefaultArrowImageName), QColor(255, 255, 255),
                                 superview)
{
}

LumoRefreshTableFooterView::LumoRefreshTableFooterView(const QRectF& frame, const QString& arrowImageName,
                                                       const QColor& textColor, platform::View* superview)
    : LumoRefreshView(frame, superview)
{
    const double w = frame.width();
    Frames frames;
    frames.lastUpdated = QRectF(0, 40, w, platform::Font::lineHeight(platform::Font::systemFont(10)));
    frames.status = QRectF(0, 20, w, platform::Font::lineHeight(platform::Font::boldSystemFont(12)));
    frames.arrow = QRectF(90, 10, 16, 17);
    // Arrow and activity indicator share one corner, as they stand in for each other.
    frames.activity = QRectF(90, 10, 20, 20);
    build(frames, arrowImageName, textColor);
}

QString LumoRefreshTableFooterView::lastUpdatedFormat() const
{
    return localized("上次加载时间: %@");
}

// Without the date line the status text sits at 15; with it the text moves to 20 and the date
// follows directly below, at 35 for a text 15 high.
void LumoRefreshTableFooterView::layoutSubviews()
{
    LumoRefreshView::layoutSubviews();
    platform::Label* status = statusLabel();
    platform::Label* line = lastUpdatedLabel();
    QRectF s = status->frame();
    if (line->isHidden()) {
        s.moveTop(15);
        status->setFrame(s);
        return;
    }
    s.moveTop(20);
    status->setFrame(s);
    QRectF l = line->frame();
    l.moveTop(s.bottom());
    line->setFrame(l);
}

void LumoRefreshTableFooterView::setState(qint64 state)
{
    if (state == kStatePulling) {
        statusLabel()->setText(localized("松开即可加载更多"));
        turnArrow(0, kArrowTurnSeconds);
    } else if (state == kStateNormal) {
        // Points the other way from the header's arrow.
        showNormal("上拉加载更多", std::numbers::pi);
    } else if (state == kStateLoading) {
        showLoading();
    }
    // Stored last, after the branches have set text and arrow.
    storeState(state);
}

void LumoRefreshTableFooterView::lumoRefreshScrollViewDidScroll(platform::ScrollView* scrollView)
{
    if (scrollView->contentInset().top != 0)
        restInset(scrollView, insets());
    const double y = scrollView->contentOffset().y();
    // With a content height of 1000 and a view height of 500, offset 500 is exactly the end and
    // asks nothing; 501 does. The loading test stops further scroll events from asking again.
    if (y + scrollView->frame().height() > scrollView->contentSize().height() && !delegateIsLoading()) {
        triggerRefresh(1);
        setState(kStateLoading);
        // The strip opens below the content; the top keeps the resting inset so that a
        // list kept clear of a see-through bar does not slide under it meanwhile.
        platform::EdgeInsets open = insets();
        // Added to the resting inset, not the current one, so repeated loads do not pile up: a
        // resting 10 always opens to 52.
        open.bottom += kLoadingHeight;
        platform::View::animate(kOpenSeconds, [&] { scrollView->setContentInset(open); });
    }
}

void LumoRefreshTableFooterView::lumoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView* scrollView)
{
    platform::View::animate(kCloseSeconds, [&] { scrollView->setContentInset(insets()); });
    setState(kStateNormal);
}

#include "moc_LumoRefreshTableFooterView.cpp"
