#pragma once
// The poster of the home ranking strip: the home poster with a place badge at its top
// right. Owned by its superview; main thread.

#include "common/KPCommonPosterView.h"

class KPRecommendTopPosterView : public KPCommonPosterView {
    Q_OBJECT
public:
    explicit KPRecommendTopPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::ImageView* topImageView() const { return m_topImageView; }

    void layoutSubviews() override;

private:
    platform::ImageView* m_topImageView = nullptr;
};
