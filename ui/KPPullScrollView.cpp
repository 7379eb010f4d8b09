#include "ui/KPPullScrollView.h"

#include "ui/KPPullViews.h"

#include "platform/foundation/Dispatch.h"

#include <algorithm>

void LumoPulledScrollViewDelegate::beginToLoadData(int) {}

// --- Proxy ---

void TransitScrollViewPrivateDelegate::pullViewsDidScroll(platform::ScrollView* scrollView)
{
    if (auto* pull = qobject_cast<KPPullScrollView*>(scrollView))
        pull->_scrollViewDidScroll();
}

void TransitScrollViewPrivateDelegate::pullViewsDidEndDragging(platform::ScrollView* scrollView)
{
    if (auto* pull = qobject_cast<KPPullScrollView*>(scrollView))
        pull->_scrollViewDidEndDragging();
}

// --- Scroll view ---

KPPullScrollView::KPPullScrollView(const QRectF& frame, platform::View* superview)
    : platform::ScrollView(frame, superview)
{
    initDelegate();
}

KPPullScrollView::~KPPullScrollView()
{
    platform::ScrollView::setDelegate(nullptr);
    if (m_myDelegate)
        m_myDelegate->setUserDelegate(nullptr);
}

void KPPullScrollView::initDelegate()
{
    m_bHeader = true;
    m_bFooter = true;
    if (!m_myDelegate)
        m_myDelegate = std::make_unique<TransitScrollViewPrivateDelegate>();
    platform::ScrollView::setDelegate(m_myDelegate.get());
    if (!m_freshViewDelegate)
        m_freshViewDelegate.reset(this);
    setHeaderView();
    setFooterView();
}

platform::ScrollViewDelegate* KPPullScrollView::delegate() const
{
    return m_myDelegate ? m_myDelegate->userDelegate() : nullptr;
}

void KPPullScrollView::setDelegate(platform::ScrollViewDelegate* delegate)
{
    m_myDelegate->setUserDelegate(delegate);
    platform::ScrollView::setDelegate(m_myDelegate.get());
}

LumoPulledScrollViewDelegate* KPPullScrollView::freshViewDelegate() const
{
    return m_freshViewDelegate.get();
}

void KPPullScrollView::setFreshViewDelegate(LumoPulledScrollViewDelegate* delegate)
{
    m_freshViewDelegate.reset(delegate);
}

void KPPullScrollView::setContentSize(const QSizeF& size)
{
    platform::ScrollView::setContentSize(QSizeF(size.width(), std::max(size.height(), bounds().height())));
}

void KPPullScrollView::setBHeader(bool on)
{
    m_bHeader = on;
    if (on)
        setHeaderView();
    else
        removeHeaderView();
}

void KPPullScrollView::setBFooter(bool on)
{
    m_bFooter = on;
    if (on)
        setFooterView();
    else
        removeFooterView();
}

void KPPullScrollView::setHeaderView()
{
    if (!m_bHeader)
        return;
    removeHeaderView();
    m_refreshHeaderView = KPPullViews::makeHeader(this, this, {});
    m_refreshHeaderView->refreshLastUpdatedDate();
}

void KPPullScrollView::removeHeaderView()
{
    KPPullViews::discard(m_refreshHeaderView);
}

void KPPullScrollView::setFooterView()
{
    if (!m_bFooter)
        return;
    KPPullViews::placeFooter(this, m_refreshFooterView, this);
}

void KPPullScrollView::removeFooterView()
{
    KPPullViews::discard(m_refreshFooterView);
}

void KPPullScrollView::_scrollViewDidScroll()
{
    if (m_reloading)
        return;
    KPPullViews::passScroll(this, m_refreshHeaderView, m_refreshFooterView);
}

void KPPullScrollView::_scrollViewDidEndDragging()
{
    if (m_reloading)
        return;
    KPPullViews::passEndOfDrag(this, m_refreshHeaderView, m_refreshFooterView);
}

void KPPullScrollView::lumoRefreshTableDidTriggerRefresh(int position)
{
    m_reloading = true;
    // The owner hears of it once the current scroll or animation callback has returned.
    platform::Dispatch::mainAsync(this, [this, position] { _beginToReloadData(position); });
}

bool KPPullScrollView::lumoRefreshTableDataSourceIsLoading(LumoRefreshView*)
{
    return m_reloading;
}

QDateTime KPPullScrollView::lumoRefreshTableDataSourceLastUpdated(LumoRefreshView*)
{
    return {};
}

void KPPullScrollView::_beginToReloadData(int direction)
{
    if (LumoPulledScrollViewDelegate* owner = freshViewDelegate())
        owner->beginToLoadData(direction);
}

void KPPullScrollView::finishReloading()
{
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDataSourceDidFinishedLoading(this);
    if (m_refreshFooterView) {
        m_refreshFooterView->lumoRefreshScrollViewDataSourceDidFinishedLoading(this);
        setFooterView();
    }
    m_reloading = false;
}

void KPPullScrollView::startPullToRefreshWithAnimated(bool animated)
{
    const QPointF pulled(0, -kStartPullDistance);
    if (!animated) {
        setContentOffset(pulled);
        _scrollViewDidEndDragging();
        return;
    }
    QPointer<KPPullScrollView> self(this);
    platform::View::animate(
        0.25, [&] { setContentOffset(pulled); },
        [self](bool) {
            if (self)
                self->didFinishStartPullToRefreshAnimation();
        });
}

void KPPullScrollView::didFinishStartPullToRefreshAnimation()
{
    _scrollViewDidEndDragging();
}
