#pragma once
// A plain scroll view with the pull-down header and the pull-up footer, for content
// that is not a table. Like the pulled table, a private proxy stands in as the platform
// scroll view's delegate, feeds the pull views and passes every message on to the
// owner's delegate; the owner is told to begin to load with a direction (0 reload,
// 1 next page) and answers with finishReloading(). The content is never shorter than
// the view, so the header can always be pulled. Header and footer rest at a zero inset.
// Owned by its superview; main thread only.

#include "ui/KPPullViews.h"
#include "ui/KPScrollForwardingDelegate.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"

#include <memory>

// The owner that loads; the message is optional (the default does nothing).
class LumoPulledScrollViewDelegate {
public:
    virtual ~LumoPulledScrollViewDelegate() = default;
    // direction: 0 reload (pulled down), 1 next page (pulled up).
    virtual void beginToLoadData(int direction);
};

// Feeds the pull views the scroll messages and passes every scroll view message on to
// the owner's delegate unchanged.
class TransitScrollViewPrivateDelegate final : public KPScrollForwardingDelegate<platform::ScrollViewDelegate> {};

class KPPullScrollView : public platform::ScrollView, public KPPullViews, public LumoPulledScrollViewDelegate {
    Q_OBJECT
public:
    explicit KPPullScrollView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPPullScrollView() override;

    // The owner's delegate, kept (weakly) by the proxy; never the proxy itself.
    [[nodiscard]] platform::ScrollViewDelegate* delegate() const override;
    void setDelegate(platform::ScrollViewDelegate* delegate) override;
    [[nodiscard]] TransitScrollViewPrivateDelegate* myDelegate() const { return m_myDelegate.get(); }

    // The owner that loads; the scroll view itself (which loads nothing) until set.
    // Not owned; a QObject owner is forgotten when it goes.
    [[nodiscard]] LumoPulledScrollViewDelegate* freshViewDelegate() const;
    void setFreshViewDelegate(LumoPulledScrollViewDelegate* delegate);

    // The height given to the platform is at least the view's own height.
    void setContentSize(const QSizeF& size) override;

    // Moves the content 52 points down and runs the end-of-drag logic there (at the end
    // of a 0.25 s animation when animated), so the header starts a reload as after a
    // release at the threshold; nothing starts while a load runs.
    void startPullToRefreshWithAnimated(bool animated);

    void _beginToReloadData(int direction) override;

private:
    void initDelegate();

    std::unique_ptr<TransitScrollViewPrivateDelegate> m_myDelegate;
    KPWeakDelegate<LumoPulledScrollViewDelegate> m_freshViewDelegate;
};
