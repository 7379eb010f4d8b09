#pragma once
// A poster of the album page's related-stars strip: the person's avatar and name,
// with the director badge at the avatar's top-right for a director. Owned by its
// strip; main thread.

#include "common/KPCommonCollectionViewCell.h"

namespace platform {
class ImageView;
}  // namespace platform

class KPStarCollectionViewCell : public KPCommonCollectionViewCell {
    Q_OBJECT
public:
    explicit KPStarCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows a KPCelebrity; other items leave the poster as it was.
    void updateData(const QVariant& item) override;
    void layoutSubviews() override;

    [[nodiscard]] platform::ImageView* tipsIcon() const { return m_tipsIcon; }

private:
    platform::ImageView* m_tipsIcon = nullptr;
};
