#pragma once
// The my-films shelf's strip: one section per group of the shelf, in the shelf's
// order, with the play and detail buttons on the films of the watch history. The
// group headers above it read the same groups, so header k stands over section k.
// Owned by its row; main thread.

#include "catalogue/KPMyMovieListModel.h"
#include "common/KPRecommendCollectionView.h"

class KPMyMoviesCollectionView : public KPRecommendCollectionView {
    Q_OBJECT
public:
    using KPRecommendCollectionView::KPRecommendCollectionView;

    [[nodiscard]] const KPMyMoviesDic& itemsDic() const { return m_itemsDic; }
    // Keeps the groups; the owner reloads.
    void setCollectionDic(const KPMyMoviesDic& groups) { m_itemsDic = groups; }

    int numberOfSectionsInCollectionView(platform::CollectionView* collectionView) override;
    using platform::CollectionView::numberOfItemsInSection;
    int numberOfItemsInSection(platform::CollectionView* collectionView, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                         const platform::IndexPath& indexPath) override;

private:
    KPMyMoviesDic m_itemsDic;
};
