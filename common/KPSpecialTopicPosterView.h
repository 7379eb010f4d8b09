#pragma once
// A poster on a dark grey ground that can be framed: a border of the width set, in
// grey, with the picture inset by it. Owned by its superview; main thread.

#include "common/KPPosterView.h"

class KPSpecialTopicPosterView : public KPPosterView {
    Q_OBJECT
public:
    explicit KPSpecialTopicPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] double posterBorderWidth() const { return m_borderWidth; }
    // Frames the poster with a border of width points and lays it out again.
    void setPosterBorderWidth(double width);

    void layoutSubviews() override;

private:
    float m_borderWidth = 0;
};
