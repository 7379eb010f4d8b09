#pragma once
// How the pulled table and the pull scroll view keep their pull-down header and pull-up
// footer: making, placing and dropping them, and passing them the scrolls. Main thread.

#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/ui/views/Geometry.h"

#include <QPointer>

namespace platform {
class ScrollView;
}
class LumoRefreshTableDelegate;

namespace KPPullViews {

// A header one view high above host's content, clear, asking delegate, resting at insets.
LumoRefreshTableHeaderView* makeHeader(platform::ScrollView* host, LumoRefreshTableDelegate* delegate,
                                       const platform::EdgeInsets& insets);
// Moves footer below host's content (never above the view's bottom), making it there
// when it is not host's; then brings its last-refresh line up to date.
void placeFooter(platform::ScrollView* host, QPointer<LumoRefreshTableFooterView>& footer,
                 LumoRefreshTableDelegate* delegate);

// Forgets the pull view first, so nothing reaches it while it goes, then takes it out.
template <class PullView>
void discard(QPointer<PullView>& view)
{
    if (PullView* going = view) {
        view = nullptr;
        if (going->superview())
            going->removeFromSuperview();
        going->deleteLater();
    }
}

// Pass a scroll or the end of a drag of host to both pull views there are.
void passScroll(platform::ScrollView* host, LumoRefreshView* header, LumoRefreshView* footer);
void passEndOfDrag(platform::ScrollView* host, LumoRefreshView* header, LumoRefreshView* footer);

}  // namespace KPPullViews
