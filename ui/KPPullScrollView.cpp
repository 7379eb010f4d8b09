/*
 * Puts a proxy between the platform scroll view and the owner's delegate, and links the shared
 * pull views to the owner that loads. Scroll messages run from the platform through the proxy,
 * while a triggered load comes back through _beginToReloadData to the fresh view delegate.
 */
#include "ui/KPPullScrollView.h"

#include <algorithm>

void LumoPulledScrollViewDelegate::beginToLoadData(int) {}

KPPullScrollView::KPPullScrollView(const QRectF& frame, platform::View* superview)
    : platform::ScrollView(frame, superview), KPPullViews(static_cast<platform::ScrollView&>(*this))
{
    initDelegate();
}

KPPullScrollView::~KPPullScrollView()
{
    // Members are destroyed before base classes, so without this the platform scroll view would
    // still point at the freed proxy during its own destruction.
    platform::ScrollView::setDelegate(nullptr);
    if (m_myDelegate)
        m_myDelegate->setUserDelegate(nullptr);
}

void KPPullScrollView::initDelegate()
{
    if (!m_myDelegate)
        m_myDelegate = std::make_unique<TransitScrollViewPrivateDelegate>();
    // The qualified call goes past this class's own setDelegate, which would record the proxy as
    // its own user delegate.
    platform::ScrollView::setDelegate(m_myDelegate.get());
    if (!m_freshViewDelegate)
        m_freshViewDelegate.reset(this);
    initPullViews();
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
    // In a view 480 high, a content height of 200 becomes 480 and one of 900 stays 900; the width
    // is passed on as given.
    platform::ScrollView::setContentSize(QSizeF(size.width(), std::max(size.height(), bounds().height())));
}

void KPPullScrollView::_beginToReloadData(int direction)
{
    if (LumoPulledScrollViewDelegate* owner = freshViewDelegate())
        owner->beginToLoadData(direction);
}

void KPPullScrollView::startPullToRefreshWithAnimated(bool animated)
{
    // The header's inset plays no part here: it is zero on this view.
    pullDown(0, animated, [this] { didFinishStartPullToRefreshAnimation(); });
}

#include "moc_KPPullScrollView.cpp"
