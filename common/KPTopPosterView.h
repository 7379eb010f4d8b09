#pragma once
// A ranking entry: a small landscape picture, three lines of text beside it and a
// place badge at the top right. Owned by its superview; main thread.

#include "common/KPCommonPosterView.h"

class KPTopPosterView : public KPCommonPosterView {
    Q_OBJECT
public:
    explicit KPTopPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::Label* subTwoTitle() const { return m_subTwoTitle; }
    [[nodiscard]] platform::ImageView* topImageView() const { return m_topImageView; }

    void layoutSubviews() override;

private:
    platform::Label* m_subTwoTitle = nullptr;
    platform::ImageView* m_topImageView = nullptr;
};
