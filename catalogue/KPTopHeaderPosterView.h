#pragma once
// The first place of a ranking as the list's header: the picture over the whole
// header with a tall shade, the title in gold, the score and the year with categories
// beside it, and the big first-place badge. Owned by its superview; main thread.

#include "common/KPTopPosterView.h"

class KPTopHeaderPosterView : public KPTopPosterView {
    Q_OBJECT
public:
    // The widest the title may get; a longer one stays on one line, cut.
    static constexpr double kTitleMaxWidth = 120;

    explicit KPTopHeaderPosterView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    void layoutSubviews() override;
};
