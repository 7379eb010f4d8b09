/*
 * Declares a table row that holds one poster strip, refilled through updateViewWithModel and
 * placed again in layoutSubviews.
 */
#pragma once
// A home row of album posters. Owned by the table; main thread.

#include "catalogue/KPRecommendTableViewCell.h"

class KPRecommendCollectionView;

class KPRecommendCommonTableViewCell : public KPRecommendTableViewCell {
    Q_OBJECT
public:
    explicit KPRecommendCommonTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    // Room for the 48 points above the strip and 173 for the strip itself; change it together with
    // layoutSubviews.
    [[nodiscard]] static double cellHeight() { return 221; }

    [[nodiscard]] KPRecommendCollectionView* commonCollectionView() const { return m_strip; }

    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPRecommendCollectionView* m_strip = nullptr;
};
