#pragma once
// A poster of the album page's related-albums strip: the album's
// picture, name and IMDb score. Owned by its strip; main thread.

#include "album/KPAlbumCollectionViewCell.h"

class KPRecommendCollectionViewCell : public KPAlbumCollectionViewCell {
    Q_OBJECT
public:
    explicit KPRecommendCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows a KPAlbumModel; other items leave the poster as it was.
    void updateData(const QVariant& item) override;
};
