#pragma once
// A plain scroll view with the pull-down header and the pull-up footer, for content
// that is not a table. Like the pulled table, a private proxy stands in as the platform
// scroll view's delegate, feeds the pull views and passes every message on to the
// owner's delegate; the owner is told to begin to load with a direction (0 reload,
// 1 next page) and answers with finishReloading(). The content is never shorter than
// the view, so the header can always be pulled. Header and footer rest at a zero inset.
// Owned by its superview; main thread only.

#include "ui/KPScrollForwardingDelegate.h"
#include "ui/KPWeakDelegate.h"
#include "ui/LumoRefreshTableDelegate.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"

#include <QPointer>

#include <memory>

class LumoRefreshTableFooterView;
class LumoRefreshTableHeaderView;

// The owner that loads; the message is optional (the default does nothing).
class LumoPulledScrollViewDelegate {
public:
    virtual ~LumoPulledScrollViewDelegate() = default;
    // direction: 0 reload (pulled down), 1 next page (pulled up).
    virtual void beginToLoadData(int direction);
};

// Feeds the pull views the scroll messages and passes every scroll view message on to
// the owner's delegate unchanged.
class TransitScrollViewPrivateDelegate final : public KPScrollForwardingDelegate<platform::ScrollViewDelegate> {
protected:
    void pullViewsDidScroll(platform::ScrollView* scrollView) override;
    void pullViewsDidEndDragging(platform::ScrollView* scrollView) override;
};

class KPPullScrollView : public platform::ScrollView,
                         public LumoPulledScrollViewDelegate,
                         public LumoRefreshTableDelegate {
    Q_OBJECT
public:
    // How far above the content the start without a drag moves it.
    static constexpr double kStartPullDistance = 52;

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

    [[nodiscard]] LumoRefreshTableHeaderView* refreshHeaderView() const { return m_refreshHeaderView; }
    [[nodiscard]] LumoRefreshTableFooterView* refreshFooterView() const { return m_refreshFooterView; }
    [[nodiscard]] bool reloading() const { return m_reloading; }

    [[nodiscard]] bool bHeader() const { return m_bHeader; }
    void setBHeader(bool on);
    [[nodiscard]] bool bFooter() const { return m_bFooter; }
    void setBFooter(bool on);

    // The height given to the platform is at least the view's own height.
    void setContentSize(const QSizeF& size) override;

    void setHeaderView();
    void removeHeaderView();
    void setFooterView();
    void removeFooterView();

    // Ends a load: the pull views give the inset back and return to normal, the footer
    // goes below the current content.
    void finishReloading();
    // Moves the content 52 points down and runs the end-of-drag logic there (at the end
    // of a 0.25 s animation when animated), so the header starts a reload as after a
    // release at the threshold; nothing starts while a load runs.
    void startPullToRefreshWithAnimated(bool animated);
    void didFinishStartPullToRefreshAnimation();

    void _scrollViewDidScroll();
    void _scrollViewDidEndDragging();
    void _beginToReloadData(int direction);

    void lumoRefreshTableDidTriggerRefresh(int position) override;
    bool lumoRefreshTableDataSourceIsLoading(LumoRefreshView* view) override;
    QDateTime lumoRefreshTableDataSourceLastUpdated(LumoRefreshView* view) override;

private:
    void initDelegate();

    std::unique_ptr<TransitScrollViewPrivateDelegate> m_myDelegate;
    QPointer<LumoRefreshTableHeaderView> m_refreshHeaderView;
    QPointer<LumoRefreshTableFooterView> m_refreshFooterView;
    KPWeakDelegate<LumoPulledScrollViewDelegate> m_freshViewDelegate;
    bool m_reloading = false;
    bool m_bHeader = true;
    bool m_bFooter = true;
};
