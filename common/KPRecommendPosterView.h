#pragma once
// The portrait poster of the home strips: a 93 x 128 picture with a shade, the score
// on the shade and the title under the picture; no frame. Owned by its superview;
// main thread.

#include "common/KPCommonPosterView.h"

class KPRecommendPosterView : public KPCommonPosterView {
    Q_OBJECT
public:
    static constexpr double kPictureWidth = 93;
    static constexpr double kPictureHeight = 128;

    explicit KPRecommendPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    void layoutSubviews() override;

protected:
    // The home poster's frames of picture, shade, title and score.
    void placeHomePosterParts();
};
