#pragma once
// A home row of special topics: pairs of topic pictures. Owned by the table; main thread.

#include "catalogue/KPRecommendTableViewCell.h"

class KPSpecialTopicCollectionView;

class KPRecommendSpecialTopicTableViewCell : public KPRecommendTableViewCell {
    Q_OBJECT
public:
    explicit KPRecommendSpecialTopicTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 251; }

    [[nodiscard]] KPSpecialTopicCollectionView* specialTopicCollectionView() const { return m_strip; }

    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPSpecialTopicCollectionView* m_strip = nullptr;
};
