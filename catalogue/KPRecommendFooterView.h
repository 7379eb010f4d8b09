#pragma once
// The footer under the home page's last row: "更多影片" between two short lines. While
// the user pulls the list beyond its end the words grow and the lines spread, and full
// brightness tells that letting go now opens the filter page. Owned by the home table;
// main thread.

#include "platform/ui/views/View.h"

namespace platform {
class Label;
}

class KPRecommendFooterView : public platform::View {
    Q_OBJECT
public:
    // How far (points) the list must be pulled beyond its end to open the filter page.
    static constexpr double kThreshold = 75;

    explicit KPRecommendFooterView(const QRectF& frame, platform::View* superview = nullptr);

    // Follows a pull of offHeight points beyond the end; true once it reaches the
    // threshold. The brightness fades over 0.3 s, and a fade that runs is not turned.
    bool updateUIWithOffHeight(double offHeight);
    // Back to rest at once.
    void resumeView();

    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] platform::View* leftLineView() const { return m_leftLineView; }
    [[nodiscard]] platform::View* rightLineView() const { return m_rightLineView; }
    [[nodiscard]] bool isAnimation() const { return m_isAnimation; }

private:
    platform::Label* m_titleLabel = nullptr;
    platform::View* m_leftLineView = nullptr;
    platform::View* m_rightLineView = nullptr;
    bool m_isAnimation = false;
    double m_rightLineLeft = 0;
};
