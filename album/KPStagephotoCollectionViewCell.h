#pragma once
// A square of the album page's stills strip: the still's 350 x 350 picture on a
// framed poster. Owned by its strip; main thread.

#include "common/KPCollectionViewCell.h"

class KPSpecialTopicPosterView;

class KPStagephotoCollectionViewCell : public KPCollectionViewCell {
    Q_OBJECT
public:
    explicit KPStagephotoCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Shows a KPStagephotoModel; other items leave the square as it was.
    void updateData(const QVariant& item) override;
    void layoutSubviews() override;

    [[nodiscard]] KPSpecialTopicPosterView* posterView() const { return m_posterView; }

private:
    KPSpecialTopicPosterView* m_posterView = nullptr;
};
