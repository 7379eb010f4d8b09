#pragma once
// The home special-topic strip: two topics per cell, the last cell holding one when
// the count is odd. Owned by its row; main thread.

#include "common/KPRecommendCollectionView.h"

class KPSpecialTopicCollectionView : public KPRecommendCollectionView {
    Q_OBJECT
public:
    using KPRecommendCollectionView::KPRecommendCollectionView;

    using platform::CollectionView::numberOfItemsInSection;
    int numberOfItemsInSection(platform::CollectionView* collectionView, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                         const platform::IndexPath& indexPath) override;
};
