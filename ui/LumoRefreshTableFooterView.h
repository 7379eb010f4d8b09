#pragma once
// The pull-up footer below a scroll view's content: as soon as the visible area passes
// the end of the content it asks its delegate for the next page and holds a strip open
// below the content while that load runs. Owned by its scroll view (a subview of it).
// Main thread only.

#include "ui/LumoRefreshView.h"

class LumoRefreshTableFooterView : public LumoRefreshView {
    Q_OBJECT
public:
    // The strip held open below the content while loading (points).
    static constexpr double kLoadingHeight = 42;

    // The default arrow and a white text.
    explicit LumoRefreshTableFooterView(const QRectF& frame, platform::View* superview = nullptr);
    LumoRefreshTableFooterView(const QRectF& frame, const QString& arrowImageName, const QColor& textColor,
                               platform::View* superview = nullptr);

    void setState(qint64 state) override;
    void layoutSubviews() override;

    // Any scroll that shows the end of the content asks for the next page: finger,
    // momentum or code, also when the content is shorter than the view.
    void lumoRefreshScrollViewDidScroll(platform::ScrollView* scrollView) override;
    void lumoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView* scrollView) override;

protected:
    [[nodiscard]] QString lastUpdatedFormat() const override;
};
