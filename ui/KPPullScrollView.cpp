#include "ui/KPPullScrollView.h"

#include "ui/LumoRefreshTableFooterView.h"
#include "ui/LumoRefreshTableHeaderView.h"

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
    const double height = bounds().height();
    auto* header = new LumoRefreshTableHeaderView(QRectF(0, -height, frame().width(), height));
    header->setBackgroundColor(QColor());
    header->setDelegate(this);
    addSubview(header);
    m_refreshHeaderView = header;
    header->refreshLastUpdatedDate();
}

void KPPullScrollView::removeHeaderView()
{
    if (LumoRefreshTableHeaderView* header = m_refreshHeaderView) {
        m_refreshHeaderView = nullptr;
        if (header->superview())
            header->removeFromSuperview();
        header->deleteLater();
    }
}

void KPPullScrollView::setFooterView()
{
    if (!m_bFooter)
        return;
    const double y = std::max(contentSize().height(), frame().height());
    const QRectF place(0, y, frame().width(), bounds().height());
    if (m_refreshFooterView && m_refreshFooterView->superview() == this) {
        m_refreshFooterView->setFrame(place);
    } else {
        removeFooterView();
        auto* footer = new LumoRefreshTableFooterView(place);
        footer->setBackgroundColor(QColor());
        footer->setDelegate(this);
        addSubview(footer);
        m_refreshFooterView = footer;
    }
    m_refreshFooterView->refreshLastUpdatedDate();
}

void KPPullScrollView::removeFooterView()
{
    if (LumoRefreshTableFooterView* footer = m_refreshFooterView) {
        m_refreshFooterView = nullptr;
        if (footer->superview())
            footer->removeFromSuperview();
        footer->deleteLater();
    }
}

void KPPullScrollView::_scrollViewDidScroll()
{
    if (m_reloading)
        return;
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDidScroll(this);
    if (m_refreshFooterView)
        m_refreshFooterView->lumoRefreshScrollViewDidScroll(this);
}

void KPPullScrollView::_scrollViewDidEndDragging()
{
    if (m_reloading)
        return;
    if (m_refreshHeaderView)
        m_refreshHeaderView->lumoRefreshScrollViewDidEndDragging(this);
    if (m_refreshFooterView)
        m_refreshFooterView->lumoRefreshScrollViewDidEndDragging(this);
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
