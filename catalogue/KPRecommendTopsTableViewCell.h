#pragma once
// A home row of a ranking: album posters with their place badges. Owned by the table; main thread.

#include "catalogue/KPRecommendTableViewCell.h"

class KPTopCollectionView;

class KPRecommendTopsTableViewCell : public KPRecommendTableViewCell {
    Q_OBJECT
public:
    explicit KPRecommendTopsTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 221; }

    [[nodiscard]] KPTopCollectionView* topCollectionView() const { return m_strip; }

    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPTopCollectionView* m_strip = nullptr;
};
