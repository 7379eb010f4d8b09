#pragma once
// A poster of the album page's series strip (another album of the series): the album's
// picture, name and IMDb score. Owned by its strip; main thread.

#include "album/KPAlbumCollectionViewCell.h"

class KPSeriesCollectionViewCell : public KPAlbumCollectionViewCell {
    Q_OBJECT
public:
    explicit KPSeriesCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows a KPAlbumModel; other items leave the poster as it was.
    void updateData(const QVariant& item) override;
};
