#include "ui/KPPullViews.h"

#include "platform/ui/lists/ScrollView.h"

#include <algorithm>

namespace KPPullViews {

LumoRefreshTableHeaderView* makeHeader(platform::ScrollView* host, LumoRefreshTableDelegate* delegate,
                                       const platform::EdgeInsets& insets)
{
    const double height = host->bounds().height();
    auto* header = new LumoRefreshTableHeaderView(QRectF(0, -height, host->frame().width(), height));
    header->setBackgroundColor(QColor());
    header->setDelegate(delegate);
    header->setInsets(insets);
    // Shown by the first pull; at rest it would lie under a see-through bar.
    header->setHidden(true);
    host->addSubview(header);
    return header;
}

void placeFooter(platform::ScrollView* host, QPointer<LumoRefreshTableFooterView>& footer,
                 LumoRefreshTableDelegate* delegate)
{
    const double y = std::max(host->contentSize().height(), host->frame().height());
    const QRectF place(0, y, host->frame().width(), host->bounds().height());
    if (footer && footer->superview() == host) {
        footer->setFrame(place);
    } else {
        discard(footer);
        auto* made = new LumoRefreshTableFooterView(place);
        made->setBackgroundColor(QColor());
        made->setDelegate(delegate);
        host->addSubview(made);
        footer = made;
    }
    footer->refreshLastUpdatedDate();
}

void passScroll(platform::ScrollView* host, LumoRefreshView* header, LumoRefreshView* footer)
{
    if (header)
        header->lumoRefreshScrollViewDidScroll(host);
    if (footer)
        footer->lumoRefreshScrollViewDidScroll(host);
}

void passEndOfDrag(platform::ScrollView* host, LumoRefreshView* header, LumoRefreshView* footer)
{
    if (header)
        header->lumoRefreshScrollViewDidEndDragging(host);
    if (footer)
        footer->lumoRefreshScrollViewDidEndDragging(host);
}

}  // namespace KPPullViews
