#pragma once
// A poster of the album page's related-albums strip: the
// catalogue's album poster, whose tap the strip reports instead of the poster.
// Owned by its strip; main thread.

#include "common/KPCommonCollectionViewCell.h"

class KPRecommendCollectionViewCell : public KPCommonCollectionViewCell {
    Q_OBJECT
public:
    explicit KPRecommendCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    void updateData(const QVariant& item) override;
};
