#pragma once
// A cell of the home ranking strip: an album poster with its place badge; a tap opens
// the album through the home controller. Owned by its strip; main thread.

#include "common/KPCollectionViewCell.h"

#include "common/KPAlbumModel.h"

#include <optional>

class KPRecommendTopPosterView;

namespace platform {
class GestureRecognizer;
}

class KPTopCollectionViewCell : public KPCollectionViewCell {
    Q_OBJECT
public:
    explicit KPTopCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Fills the poster from a KPAlbumModel at index (counted from 0; the badge shows
    // index + 1). Any other item changes nothing.
    void updateData(const QVariant& item, int index);

    [[nodiscard]] KPRecommendTopPosterView* posterView() const { return m_posterView; }
    [[nodiscard]] const std::optional<KPAlbumModel>& albumModel() const { return m_albumModel; }

    void tapPosterViewAction(platform::GestureRecognizer* recognizer);

    void layoutSubviews() override;

private:
    KPRecommendTopPosterView* m_posterView = nullptr;
    std::optional<KPAlbumModel> m_albumModel;
};
