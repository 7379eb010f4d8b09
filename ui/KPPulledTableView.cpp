/*
 * Adds pull-to-refresh to a plain table by placing a proxy between the platform table and the
 * owner's delegate. Table questions go through the proxy to the owner, or to the platform's
 * defaults when the owner handles only scroll messages. Loads travel the other way, from the pull
 * views through _beginToReloadData to the pulled delegate, and end with finishReloading. A refresh
 * requested during a next-page load is remembered and started by that same finishReloading, so the
 * order of its steps matters.
 */
#include "ui/KPPulledTableView.h"

#include "ui/KPSystemVersion.h"
#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

void LumoPulledTableViewDelegate::beginToLoadData(int) {}
void LumoPulledTableViewDelegate::tableView_beginToLoadData(KPPulledTableView*, int) {}

// --- Proxy ---

platform::TableViewDelegate* TransitTableViewPrivateDelegate::userTableDelegate() const
{
    // The owner is stored as a scroll view delegate, so its table side is found at run time. The
    // result is null both when no owner is set and when the owner is not a table delegate; the
    // macro below treats the two alike.
    return dynamic_cast<platform::TableViewDelegate*>(userDelegate());
}

// Each table message goes to the owner's delegate when it is a table delegate, else it
// gets the platform's answer for a delegate that does not handle it.
#define KP_FORWARD_TABLE(call) \
    if (auto* user = userTableDelegate()) \
        return user->call; \
    return platform::TableViewDelegate::call

// This and the following overrides pass their arguments on unchanged and hand back the owner's
// answer as it is. A message without an override here would stop at the proxy and never reach the
// owner, so a new table message needs its own forwarder.
double TransitTableViewPrivateDelegate::heightForRowAtIndexPath(platform::TableView* tableView,
                                                                const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(heightForRowAtIndexPath(tableView, indexPath));
}

double TransitTableViewPrivateDelegate::heightForHeaderInSection(platform::TableView* tableView, int section)
{
    KP_FORWARD_TABLE(heightForHeaderInSection(tableView, section));
}

double TransitTableViewPrivateDelegate::heightForFooterInSection(platform::TableView* tableView, int section)
{
    KP_FORWARD_TABLE(heightForFooterInSection(tableView, section));
}

// The pointer is passed through as returned, null included; the proxy neither keeps nor owns the
// view.
platform::View* TransitTableViewPrivateDelegate::viewForHeaderInSection(platform::TableView* tableView, int section)
{
    KP_FORWARD_TABLE(viewForHeaderInSection(tableView, section));
}

platform::View* TransitTableViewPrivateDelegate::viewForFooterInSection(platform::TableView* tableView, int section)
{
    KP_FORWARD_TABLE(viewForFooterInSection(tableView, section));
}

// The macro's return also works in void methods, because C++ lets them return a void expression;
// the default after it runs only if there is no table delegate.
void TransitTableViewPrivateDelegate::willDisplayCell(platform::TableView* tableView, platform::TableViewCell* cell,
                                                      const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(willDisplayCell(tableView, cell, indexPath));
}

void TransitTableViewPrivateDelegate::didEndDisplayingCell(platform::TableView* tableView,
                                                           platform::TableViewCell* cell,
                                                           const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(didEndDisplayingCell(tableView, cell, indexPath));
}

void TransitTableViewPrivateDelegate::willDisplayHeaderView(platform::TableView* tableView, platform::View* view,
                                                            int section)
{
    KP_FORWARD_TABLE(willDisplayHeaderView(tableView, view, section));
}

void TransitTableViewPrivateDelegate::willDisplayFooterView(platform::TableView* tableView, platform::View* view,
                                                            int section)
{
    KP_FORWARD_TABLE(willDisplayFooterView(tableView, view, section));
}

bool TransitTableViewPrivateDelegate::shouldHighlightRowAtIndexPath(platform::TableView* tableView,
                                                                    const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(shouldHighlightRowAtIndexPath(tableView, indexPath));
}

// An empty answer from the owner is a real answer and reaches the table as such; the platform's
// default replaces it only when there is no table delegate to ask.
std::optional<platform::IndexPath> TransitTableViewPrivateDelegate::willSelectRowAtIndexPath(
    platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(willSelectRowAtIndexPath(tableView, indexPath));
}

void TransitTableViewPrivateDelegate::didSelectRowAtIndexPath(platform::TableView* tableView,
                                                              const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(didSelectRowAtIndexPath(tableView, indexPath));
}

std::optional<platform::IndexPath> TransitTableViewPrivateDelegate::willDeselectRowAtIndexPath(
    platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(willDeselectRowAtIndexPath(tableView, indexPath));
}

void TransitTableViewPrivateDelegate::didDeselectRowAtIndexPath(platform::TableView* tableView,
                                                                const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(didDeselectRowAtIndexPath(tableView, indexPath));
}

void TransitTableViewPrivateDelegate::accessoryButtonTappedForRowWithIndexPath(platform::TableView* tableView,
                                                                               const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(accessoryButtonTappedForRowWithIndexPath(tableView, indexPath));
}

platform::TableViewCell::EditingStyle TransitTableViewPrivateDelegate::editingStyleForRowAtIndexPath(
    platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(editingStyleForRowAtIndexPath(tableView, indexPath));
}

QString TransitTableViewPrivateDelegate::titleForDeleteConfirmationButtonForRowAtIndexPath(
    platform::TableView* tableView, const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(titleForDeleteConfirmationButtonForRowAtIndexPath(tableView, indexPath));
}

void TransitTableViewPrivateDelegate::willBeginEditingRowAtIndexPath(platform::TableView* tableView,
                                                                     const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(willBeginEditingRowAtIndexPath(tableView, indexPath));
}

void TransitTableViewPrivateDelegate::didEndEditingRowAtIndexPath(platform::TableView* tableView,
                                                                  const platform::IndexPath& indexPath)
{
    KP_FORWARD_TABLE(didEndEditingRowAtIndexPath(tableView, indexPath));
}

#undef KP_FORWARD_TABLE

// --- Table ---

KPPulledTableView::KPPulledTableView(const QRectF& frame, platform::View* superview)
    : platform::TableView(frame, platform::TableView::Style::Plain, superview),
      KPPullViews(static_cast<platform::ScrollView&>(*this))
{
    // The call comes from the constructor body, when the table and the pull machinery are both
    // built and can take subviews and a delegate.
    initDelegate();
}

KPPulledTableView::~KPPulledTableView()
{
    // The platform table must not call into the proxy while it is being taken apart.
    platform::TableView::setDelegate(nullptr);
    if (m_myDelegate)
        m_myDelegate->setUserDelegate(nullptr);
}

void KPPulledTableView::initDelegate()
{
    if (!m_myDelegate)
        m_myDelegate = std::make_unique<TransitTableViewPrivateDelegate>();
    // Qualified on purpose: this class's setDelegate would store the proxy as the owner's
    // delegate, and forwarding would then call itself without end.
    platform::TableView::setDelegate(m_myDelegate.get());
    // Until an owner is set the table is its own pulled delegate.
    if (!m_pulledDelegate)
        m_pulledDelegate.reset(this);
    initPullViews();
}

platform::TableViewDelegate* KPPulledTableView::delegate() const
{
    // Null for an owner that is only a scroll view delegate, although it does get the scroll
    // messages; userDelegate() returns it in that case as well.
    return dynamic_cast<platform::TableViewDelegate*>(userDelegate());
}

platform::ScrollViewDelegate* KPPulledTableView::userDelegate() const
{
    return m_myDelegate ? m_myDelegate->userDelegate() : nullptr;
}

void KPPulledTableView::setDelegate(platform::ScrollViewDelegate* delegate)
{
    // The owner goes into the proxy, not into the table, which keeps the proxy as its delegate for
    // as long as this object lives.
    m_myDelegate->setUserDelegate(delegate);
    // Set again so that the table asks its questions (row heights and the rest) anew.
    platform::TableView::setDelegate(m_myDelegate.get());
}

LumoPulledTableViewDelegate* KPPulledTableView::pulledDelegate() const
{
    return m_pulledDelegate.get();
}

void KPPulledTableView::setPulledDelegate(LumoPulledTableViewDelegate* delegate)
{
    m_pulledDelegate.reset(delegate);
}

platform::EdgeInsets KPPulledTableView::restingInsets() const
{
    // The 64 points at the top apply only with open insets on system version 7.0 or later; in the
    // other cases the list rests at zero.
    if (m_openInsets && KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0)
        return platform::EdgeInsets(64, 0, 0, 0);
    return {};
}

std::optional<platform::EdgeInsets> KPPulledTableView::footerInsets() const
{
    // The footer copies the header's current insets so that both agree on where the list rests;
    // with the header switched off the resting value is worked out directly.
    return refreshHeaderView() ? refreshHeaderView()->insets() : restingInsets();
}

void KPPulledTableView::setOpenInsets(bool open)
{
    // Stored even when the method returns early below, because restingInsets reads it whenever a
    // header is rebuilt.
    m_openInsets = open;
    // Opening before version 7.0 leaves the present insets untouched. Closing goes on under any
    // version and sets both views to zero.
    if (open && KPSystemVersion::compareWith(QStringLiteral("7.0")) < 0)
        return;
    const platform::EdgeInsets insets = restingInsets();
    if (refreshHeaderView())
        refreshHeaderView()->setInsets(insets);
    if (refreshFooterView())
        refreshFooterView()->setInsets(insets);
}

// The argument is dropped: the resting insets of header and footer follow from setOpenInsets.
void KPPulledTableView::setInsets(const platform::EdgeInsets&) {}

void KPPulledTableView::_beginToReloadData(int direction)
{
    LumoPulledTableViewDelegate* owner = pulledDelegate();
    if (!owner)
        return;
    // An owner gets both messages, first the one without the table and then the one that names it,
    // so it should do its loading in just one of them.
    owner->beginToLoadData(direction);
    // The first message may have released the owner.
    if ((owner = pulledDelegate()))
        owner->tableView_beginToLoadData(this, direction);
}

void KPPulledTableView::finishReloading()
{
    // The base call must come first: it clears the loading state, and with a next-page load still
    // marked as running the start below would merely be put off again.
    KPPullViews::finishReloading();
    if (m_reloadPending) {
        // Cleared before the start, so one remembered request leads to one refresh.
        m_reloadPending = false;
        // If the header was switched off in the meantime, the remembered request is dropped.
        if (refreshHeaderView())
            startPullToRefreshWithAnimated(m_pendingAnimated);
    }
}

void KPPulledTableView::startPullToRefreshWithAnimated(bool animated)
{
    // Only a next-page load (direction 1) postpones the request. Repeated requests during it merge
    // into one, and the last animated value wins.
    if (reloading() && loadingDirection() == 1) {
        m_reloadPending = true;
        m_pendingAnimated = animated;
        return;
    }
    // The pull starts from the header's resting inset: with 64 the content moves to -116, with 0
    // or no header to -52.
    const double top = refreshHeaderView() ? refreshHeaderView()->insets().top : 0;
    pullDown(top, animated, [this] {
        // The header is looked up when the animation ends, since it may have been removed or
        // rebuilt during the 0.25 s. This path speaks to the header alone, whereas the start
        // without animation runs the drag end for header and footer.
        if (LumoRefreshTableHeaderView* header = refreshHeaderView())
            header->finishPullToRefresh(this);
    });
}

#include "moc_KPPulledTableView.cpp"
