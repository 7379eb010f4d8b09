#pragma once
// The home ranking strip: one ranked album per cell, each with its place badge.
// Owned by its row; main thread.

#include "common/KPRecommendCollectionView.h"

class KPTopCollectionView : public KPRecommendCollectionView {
    Q_OBJECT
public:
    using KPRecommendCollectionView::KPRecommendCollectionView;

    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                         const platform::IndexPath& indexPath) override;
};
