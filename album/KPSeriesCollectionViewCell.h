#pragma once
// A poster of the album page's series strip (another album of the series): the
// catalogue's album poster, whose tap the strip reports instead of the poster.
// Owned by its strip; main thread.

#include "common/KPCommonCollectionViewCell.h"

class KPSeriesCollectionViewCell : public KPCommonCollectionViewCell {
    Q_OBJECT
public:
    explicit KPSeriesCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    void updateData(const QVariant& item) override;
};
