/*
 * Keeps one header above and one footer below the host's content and a single loading state for
 * both. Scrolls and drag ends go to the two views, which answer with a trigger; the trigger marks
 * the host as reloading and queues the call to the owner. Until finishReloading clears that mark,
 * further scrolls and drag ends are held back from both views, so each load has to be ended by
 * that call.
 */
#include "ui/KPPullViews.h"

#include "platform/ui/lists/ScrollView.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

#include "platform/foundation/Dispatch.h"

#include <algorithm>

namespace {

// Forgets the pull view first, so nothing reaches it while it goes, then takes it out.
template <class PullView>
void discard(QPointer<PullView>& view)
{
    if (PullView* going = view) {
        view = nullptr;
        if (going->superview())
            going->removeFromSuperview();
        // Deletion waits for the event loop, because the removal may be requested from a call the
        // pull view itself is still making.
        going->deleteLater();
    }
}

}  // namespace

KPPullViews::KPPullViews(platform::ScrollView& host) : m_host(host) {}

KPPullViews::~KPPullViews() = default;

void KPPullViews::initPullViews()
{
    m_bHeader = true;
    m_bFooter = true;
    // The header comes first because a host's footerInsets() may take its value from the header.
    setHeaderView();
    setFooterView();
}

LumoRefreshTableHeaderView* KPPullViews::refreshHeaderView() const
{
    return m_refreshHeaderView;
}

LumoRefreshTableFooterView* KPPullViews::refreshFooterView() const
{
    return m_refreshFooterView;
}

platform::EdgeInsets KPPullViews::restingInsets() const
{
    return {};
}

std::optional<platform::EdgeInsets> KPPullViews::footerInsets() const
{
    return std::nullopt;
}

void KPPullViews::setBHeader(bool on)
{
    // The flag is stored before the call below, since setHeaderView does nothing while it is off.
    m_bHeader = on;
    if (on)
        setHeaderView();
    else
        removeHeaderView();
}

void KPPullViews::setBFooter(bool on)
{
    m_bFooter = on;
    if (on)
        setFooterView();
    else
        removeFooterView();
}

void KPPullViews::setHeaderView()
{
    if (!m_bHeader)
        return;
    removeHeaderView();
    const double height = m_host.bounds().height();
    // The frame ends where the content begins: for a host 480 high it runs from y = -480 to 0, so
    // only a pull past the top reveals it.
    auto* header = new LumoRefreshTableHeaderView(QRectF(0, -height, m_host.frame().width(), height));
    header->setBackgroundColor(QColor());
    header->setDelegate(this);
    // A rebuilt header keeps the host's resting inset, so that a list kept clear of a
    // see-through bar does not come to rest under it after its next load.
    header->setInsets(restingInsets());
    // Shown by the first pull; at rest it would lie under a see-through bar.
    header->setHidden(true);
    m_host.addSubview(header);
    m_refreshHeaderView = header;
    header->refreshLastUpdatedDate();
}

void KPPullViews::removeHeaderView()
{
    discard(m_refreshHeaderView);
}

void KPPullViews::setFooterView()
{
    if (!m_bFooter)
        return;
    // Content shorter than the view must not draw the footer into sight: content 200 high in a
    // view of 480 puts it at 480, content 900 high puts it at 900.
    const double y = std::max(m_host.contentSize().height(), m_host.frame().height());
    const QRectF place(0, y, m_host.frame().width(), m_host.bounds().height());
    // A footer still in the host is only moved, which keeps its state; one that was taken out of
    // the host is dropped and replaced.
    if (m_refreshFooterView && m_refreshFooterView->superview() == &m_host) {
        m_refreshFooterView->setFrame(place);
    } else {
        discard(m_refreshFooterView);
        auto* made = new LumoRefreshTableFooterView(place);
        made->setBackgroundColor(QColor());
        made->setDelegate(this);
        m_host.addSubview(made);
        m_refreshFooterView = made;
    }
    m_refreshFooterView->refreshLastUpdatedDate();
    if (const std::optional<platform::EdgeInsets> insets = footerInsets())
        m_refreshFooterView->setInsets(*insets);
}

void KPPullViews::removeFooterView()
{
    discard(m_refreshFooterView);
}

void KPPullViews::_scrollViewDidScroll()
{
    if (m_reloading)
        return;
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDidScroll(&m_host);
    if (m_refreshFooterView)
        m_refreshFooterView->lumoRefreshScrollViewDidScroll(&m_host);
}

void KPPullViews::_scrollViewDidEndDragging()
{
    if (m_reloading)
        return;
    // If the header triggers a load here, m_reloading is already true when the footer gets its
    // turn, and the footer can learn that from lumoRefreshTableDataSourceIsLoading.
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDidEndDragging(&m_host);
    if (m_refreshFooterView)
        m_refreshFooterView->lumoRefreshScrollViewDidEndDragging(&m_host);
}

void KPPullViews::lumoRefreshTableDidTriggerRefresh(int position)
{
    // State first, owner later: between this line and the queued call the host already counts as
    // reloading, so a second drag end cannot trigger another load.
    m_reloading = true;
    m_loadingDirection = position;
    platform::Dispatch::mainAsync(&m_host, [this, position] { _beginToReloadData(position); });
}

bool KPPullViews::lumoRefreshTableDataSourceIsLoading(LumoRefreshView*)
{
    return m_reloading;
}

QDateTime KPPullViews::lumoRefreshTableDataSourceLastUpdated(LumoRefreshView*)
{
    // A null date: this base keeps no time of the last load.
    return {};
}

void KPPullViews::finishReloading()
{
    // m_reloading is still true during these calls, so scroll messages caused by the changing
    // insets stop at the guard in _scrollViewDidScroll.
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDataSourceDidFinishedLoading(&m_host);
    if (m_refreshFooterView) {
        m_refreshFooterView->lumoRefreshScrollViewDataSourceDidFinishedLoading(&m_host);
        // The load may have changed the content height, so the footer is placed anew.
        setFooterView();
    }
    m_reloading = false;
    m_loadingDirection = -1;
}

void KPPullViews::didFinishStartPullToRefreshAnimation()
{
    _scrollViewDidEndDragging();
}

void KPPullViews::pullDown(double top, bool animated, std::function<void()> stopped)
{
    // Offsets above the top are negative: a top of 0 gives -52, a top of 64 gives -116.
    const QPointF pulled(0, -(top + kStartPullDistance));
    if (!animated) {
        m_host.setContentOffset(pulled);
        // Without animation the stopped callback is not used; the drag end is handled directly,
        // and is ignored if a load is running.
        _scrollViewDidEndDragging();
        return;
    }
    QPointer<platform::ScrollView> host(&m_host);
    platform::View::animate(
        0.25, [&] { m_host.setContentOffset(pulled); },
        [host, stopped = std::move(stopped)](bool) {
            // The finished flag is ignored, so an interrupted animation also gets here. The host
            // is tested because stopped refers to objects that go with it.
            if (host)
                stopped();
        });
}
