#pragma once
// A square of the album page's stills strip: the still's 350 x 350 picture in a thin
// frame. Owned by its strip; main thread.

#include "album/KPAlbumCollectionViewCell.h"

class KPStagephotoCollectionViewCell : public KPAlbumCollectionViewCell {
    Q_OBJECT
public:
    explicit KPStagephotoCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows a KPStagephotoModel; other items leave the square as it was.
    void updateData(const QVariant& item) override;
    void layoutSubviews() override;
};
