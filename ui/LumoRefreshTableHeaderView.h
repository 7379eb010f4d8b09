#pragma once
// The pull-down header above a scroll view's content: pulled past the threshold and
// released, it asks its delegate to reload and holds the content down while the load
// runs. Owned by its scroll view (a subview of it). Main thread only.

#include "ui/LumoRefreshView.h"

class LumoRefreshTableHeaderView : public LumoRefreshView {
    Q_OBJECT
public:
    // How far above the resting offset a release starts a reload (points).
    static constexpr double kTriggerDistance = 52;
    // How much room the header keeps open above the content while loading (points).
    static constexpr double kLoadingHeight = 60;

    // The default arrow and a grey text (0.4).
    explicit LumoRefreshTableHeaderView(const QRectF& frame, platform::View* superview = nullptr);
    LumoRefreshTableHeaderView(const QRectF& frame, const QString& arrowImageName, const QColor& textColor,
                               platform::View* superview = nullptr);

    void setState(qint64 state) override;
    void layoutSubviews() override;

    void lumoRefreshScrollViewDidScroll(platform::ScrollView* scrollView) override;
    void lumoRefreshScrollViewDidEndDragging(platform::ScrollView* scrollView) override;
    // Gives the scroll view its resting inset back and returns to the normal state.
    void lumoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView* scrollView) override;
    // Starts a reload without a drag: asks the delegate and enters the loading state,
    // unless already loading.
    void finishPullToRefresh(platform::ScrollView* scrollView);

protected:
    [[nodiscard]] QString lastUpdatedFormat() const override;
};
