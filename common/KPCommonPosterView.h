#pragma once
// A framed poster with a shade, a subtitle over the picture's lowest 20 points and the
// title in a 27-point band below the picture. Owned by its superview; main thread.

#include "common/KPSpecialTopicPosterView.h"

class KPCommonPosterView : public KPSpecialTopicPosterView {
    Q_OBJECT
public:
    explicit KPCommonPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::Label* subTitle() const { return m_subTitle; }

    void layoutSubviews() override;

private:
    platform::Label* m_subTitle = nullptr;
};
