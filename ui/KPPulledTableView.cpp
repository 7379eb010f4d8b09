#include "ui/KPPulledTableView.h"

#include "ui/KPSystemVersion.h"
#include "ui/KPPullViews.h"

#include "platform/foundation/Dispatch.h"

#include <algorithm>

void LumoPulledTableViewDelegate::beginToLoadData(int) {}
void LumoPulledTableViewDelegate::tableView_beginToLoadData(KPPulledTableView*, int) {}

// --- Proxy ---

platform::TableViewDelegate* TransitTableViewPrivateDelegate::userTableDelegate() const
{
    return dynamic_cast<platform::TableViewDelegate*>(userDelegate());
}

void TransitTableViewPrivateDelegate::pullViewsDidScroll(platform::ScrollView* scrollView)
{
    if (auto* table = qobject_cast<KPPulledTableView*>(scrollView))
        table->_scrollViewDidScroll();
}

void TransitTableViewPrivateDelegate::pullViewsDidEndDragging(platform::ScrollView* scrollView)
{
    if (auto* table = qobject_cast<KPPulledTableView*>(scrollView))
        table->_scrollViewDidEndDragging();
}

// Each table message goes to the owner's delegate when it is a table delegate, else it
// gets the platform's answer for a delegate that does not handle it.
#define KP_FORWARD_TABLE(call) \
    if (auto* user = userTableDelegate()) \
        return user->call; \
    return platform::TableViewDelegate::call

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

platform::View* TransitTableViewPrivateDelegate::viewForHeaderInSection(platform::TableView* tableView, int section)
{
    KP_FORWARD_TABLE(viewForHeaderInSection(tableView, section));
}

platform::View* TransitTableViewPrivateDelegate::viewForFooterInSection(platform::TableView* tableView, int section)
{
    KP_FORWARD_TABLE(viewForFooterInSection(tableView, section));
}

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
    : platform::TableView(frame, platform::TableView::Style::Plain, superview)
{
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
    m_bHeader = true;
    m_bFooter = true;
    if (!m_myDelegate)
        m_myDelegate = std::make_unique<TransitTableViewPrivateDelegate>();
    platform::TableView::setDelegate(m_myDelegate.get());
    if (!m_pulledDelegate)
        m_pulledDelegate.reset(this);
    setHeaderView();
    setFooterView();
}

platform::TableViewDelegate* KPPulledTableView::delegate() const
{
    return dynamic_cast<platform::TableViewDelegate*>(userDelegate());
}

platform::ScrollViewDelegate* KPPulledTableView::userDelegate() const
{
    return m_myDelegate ? m_myDelegate->userDelegate() : nullptr;
}

void KPPulledTableView::setDelegate(platform::ScrollViewDelegate* delegate)
{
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

void KPPulledTableView::setBHeader(bool on)
{
    m_bHeader = on;
    if (on)
        setHeaderView();
    else
        removeHeaderView();
}

void KPPulledTableView::setBFooter(bool on)
{
    m_bFooter = on;
    if (on)
        setFooterView();
    else
        removeFooterView();
}

platform::EdgeInsets KPPulledTableView::openInsetsValue() const
{
    if (m_openInsets && KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0)
        return platform::EdgeInsets(64, 0, 0, 0);
    return {};
}

void KPPulledTableView::setOpenInsets(bool open)
{
    m_openInsets = open;
    if (open && KPSystemVersion::compareWith(QStringLiteral("7.0")) < 0)
        return;
    const platform::EdgeInsets insets = openInsetsValue();
    if (m_refreshHeaderView)
        m_refreshHeaderView->setInsets(insets);
    if (m_refreshFooterView)
        m_refreshFooterView->setInsets(insets);
}

void KPPulledTableView::setInsets(const platform::EdgeInsets&) {}

void KPPulledTableView::setHeaderView()
{
    if (!m_bHeader)
        return;
    removeHeaderView();
    // A rebuilt header keeps the table's open-insets setting, so that the list does not
    // come to rest under a see-through bar after its next load.
    m_refreshHeaderView = KPPullViews::makeHeader(this, this, openInsetsValue());
    m_refreshHeaderView->refreshLastUpdatedDate();
}

void KPPulledTableView::removeHeaderView()
{
    KPPullViews::discard(m_refreshHeaderView);
}

void KPPulledTableView::setFooterView()
{
    if (!m_bFooter)
        return;
    KPPullViews::placeFooter(this, m_refreshFooterView, this);
    m_refreshFooterView->setInsets(m_refreshHeaderView ? m_refreshHeaderView->insets() : openInsetsValue());
}

void KPPulledTableView::removeFooterView()
{
    KPPullViews::discard(m_refreshFooterView);
}

void KPPulledTableView::_scrollViewDidScroll()
{
    if (m_reloading)
        return;
    KPPullViews::passScroll(this, m_refreshHeaderView, m_refreshFooterView);
}

void KPPulledTableView::_scrollViewDidEndDragging()
{
    if (m_reloading)
        return;
    KPPullViews::passEndOfDrag(this, m_refreshHeaderView, m_refreshFooterView);
}

void KPPulledTableView::lumoRefreshTableDidTriggerRefresh(int position)
{
    m_reloading = true;
    m_loadingDirection = position;
    // The owner hears of it once the scroll or animation callback that got here has
    // returned.
    platform::Dispatch::mainAsync(this, [this, position] { _beginToReloadData(position); });
}

bool KPPulledTableView::lumoRefreshTableDataSourceIsLoading(LumoRefreshView*)
{
    return m_reloading;
}

QDateTime KPPulledTableView::lumoRefreshTableDataSourceLastUpdated(LumoRefreshView*)
{
    return {};
}

void KPPulledTableView::_beginToReloadData(int direction)
{
    LumoPulledTableViewDelegate* owner = pulledDelegate();
    if (!owner)
        return;
    owner->beginToLoadData(direction);
    // The first message may have released the owner.
    if ((owner = pulledDelegate()))
        owner->tableView_beginToLoadData(this, direction);
}

void KPPulledTableView::finishReloading()
{
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDataSourceDidFinishedLoading(this);
    if (m_refreshFooterView) {
        m_refreshFooterView->lumoRefreshScrollViewDataSourceDidFinishedLoading(this);
        setFooterView();
    }
    m_reloading = false;
    m_loadingDirection = -1;
    if (m_reloadPending) {
        m_reloadPending = false;
        if (m_refreshHeaderView)
            startPullToRefreshWithAnimated(m_pendingAnimated);
    }
}

void KPPulledTableView::startPullToRefreshWithAnimated(bool animated)
{
    if (m_reloading && m_loadingDirection == 1) {
        m_reloadPending = true;
        m_pendingAnimated = animated;
        return;
    }
    const double t = m_refreshHeaderView ? m_refreshHeaderView->insets().top : 0;
    const QPointF pulled(0, -(t + kStartPullDistance));
    if (!animated) {
        setContentOffset(pulled);
        _scrollViewDidEndDragging();
        return;
    }
    QPointer<KPPulledTableView> self(this);
    platform::View::animate(
        0.25, [&] { setContentOffset(pulled); },
        [self](bool) {
            if (self && self->m_refreshHeaderView)
                self->m_refreshHeaderView->finishPullToRefresh(self);
        });
}

void KPPulledTableView::didFinishStartPullToRefreshAnimation()
{
    _scrollViewDidEndDragging();
}
