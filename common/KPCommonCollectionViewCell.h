#pragma once
// A strip cell showing one album poster; a tap on the poster asks the home controller
// to open the album. The album page derives its strip cells from it. Owned by its
// strip; main thread.

#include "common/KPCollectionViewCell.h"

#include "common/KPAlbumModel.h"

#include <optional>

class KPRecommendPosterView;

namespace platform {
class GestureRecognizer;
}

class KPCommonCollectionViewCell : public KPCollectionViewCell {
    Q_OBJECT
public:
    explicit KPCommonCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Fills the poster from a KPAlbumModel; any other item changes nothing.
    void updateData(const QVariant& item) override;

    // Fills with exactly one tap recognizer, which a subclass may remove.
    [[nodiscard]] KPRecommendPosterView* posterView() const { return m_posterView; }
    [[nodiscard]] const std::optional<KPAlbumModel>& albumModel() const { return m_albumModel; }

    void tapPosterViewAction(platform::GestureRecognizer* recognizer);

    void layoutSubviews() override;

private:
    KPRecommendPosterView* m_posterView = nullptr;
    std::optional<KPAlbumModel> m_albumModel;
};
