#pragma once
// Two landscape topic pictures, one above the other. Owned by its superview; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
}

class KPRecommendSpecialTopicPosterView : public platform::View {
    Q_OBJECT
public:
    explicit KPRecommendSpecialTopicPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::ImageView* imgViewTop() const { return m_imgViewTop; }
    [[nodiscard]] platform::ImageView* imgViewBottom() const { return m_imgViewBottom; }

    void layoutSubviews() override;

private:
    platform::ImageView* m_imgViewTop = nullptr;
    platform::ImageView* m_imgViewBottom = nullptr;
};
