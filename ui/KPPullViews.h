#pragma once
// The pull machinery the pulled table and the pull scroll view share: their pull-down
// header and pull-up footer (made, placed, switched and dropped), the loading state the
// two ask about, the scrolls passed to them, the end of a load and the pull started
// without a drag. A host derives from its platform scroll view first and from this
// second, passes itself in, and tells its owner to load in _beginToReloadData(). The
// pull views are the host's subviews and die with it. Main thread only.

#include "ui/LumoRefreshTableDelegate.h"

#include "platform/ui/views/Geometry.h"

#include <QPointer>

#include <functional>
#include <optional>

namespace platform {
class ScrollView;
}
class LumoRefreshTableFooterView;
class LumoRefreshTableHeaderView;

class KPPullViews : public LumoRefreshTableDelegate {
public:
    // How far above the resting offset the start without a drag moves the content.
    static constexpr double kStartPullDistance = 52;

    KPPullViews(const KPPullViews&) = delete;
    KPPullViews& operator=(const KPPullViews&) = delete;

    [[nodiscard]] LumoRefreshTableHeaderView* refreshHeaderView() const;
    [[nodiscard]] LumoRefreshTableFooterView* refreshFooterView() const;

    // Yes from the moment a pull view asked for a load until finishReloading().
    [[nodiscard]] bool reloading() const { return m_reloading; }

    // Switch the header or the footer on (made or rebuilt) or off (removed).
    [[nodiscard]] bool bHeader() const { return m_bHeader; }
    void setBHeader(bool on);
    [[nodiscard]] bool bFooter() const { return m_bFooter; }
    void setBFooter(bool on);

    // A new header one view high above the content, resting at restingInsets().
    void setHeaderView();
    void removeHeaderView();
    // Makes the footer, or moves it below the current content (never above the view's
    // bottom), and gives it footerInsets() when there are some.
    void setFooterView();
    void removeFooterView();

    // Ends a load: the pull views give the inset back and return to normal, the footer
    // goes below the current content.
    virtual void finishReloading();
    // Runs the end-of-drag logic, as a release where the content stands now would.
    void didFinishStartPullToRefreshAnimation();

    // Pass a scroll or the end of a drag to header and footer (nothing while reloading).
    void _scrollViewDidScroll();
    void _scrollViewDidEndDragging();
    // Tells the owner that loads; direction 0 reload (pulled down), 1 next page.
    virtual void _beginToReloadData(int direction) = 0;

    // The pull views' questions: a trigger makes the view reloading at once and reaches
    // the owner once the scroll or animation callback that got here has returned.
    void lumoRefreshTableDidTriggerRefresh(int position) override;
    bool lumoRefreshTableDataSourceIsLoading(LumoRefreshView* view) override;
    QDateTime lumoRefreshTableDataSourceLastUpdated(LumoRefreshView* view) override;

protected:
    explicit KPPullViews(platform::ScrollView& host);
    ~KPPullViews() override;

    // Switches both views on and makes them; the host calls it once it is built.
    void initPullViews();
    // The inset a header made now rests at (zero unless the host says otherwise).
    [[nodiscard]] virtual platform::EdgeInsets restingInsets() const;
    // The inset a placed footer is given, or none to leave the footer's own.
    [[nodiscard]] virtual std::optional<platform::EdgeInsets> footerInsets() const;
    // The direction of the load under way, -1 when none runs.
    [[nodiscard]] int loadingDirection() const { return m_loadingDirection; }
    // The start without a drag: the content moves to top + kStartPullDistance above the
    // top; not animated, the end-of-drag logic runs there at once; animated (0.25 s),
    // stopped runs when the animation has ended, unless the host has gone.
    void pullDown(double top, bool animated, std::function<void()> stopped);

private:
    platform::ScrollView& m_host;
    QPointer<LumoRefreshTableHeaderView> m_refreshHeaderView;
    QPointer<LumoRefreshTableFooterView> m_refreshFooterView;
    bool m_reloading = false;
    int m_loadingDirection = -1;
    bool m_bHeader = true;
    bool m_bFooter = true;
};
