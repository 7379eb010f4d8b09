#pragma once
// Where a collection view gets its sections, items and cells.

#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/IndexPath.h"

namespace platform {

class CollectionReusableView;
class CollectionView;
class CollectionViewCell;

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfItemsInSection(CollectionView* collectionView, int section) = 0;
    // Usually from dequeueReusableCell(); the collection view owns it.
    virtual CollectionViewCell* cellForItemAtIndexPath(CollectionView* collectionView,
                                                       const IndexPath& indexPath) = 0;
    // Default 1.
    virtual int numberOfSectionsInCollectionView(CollectionView* collectionView);
    // Default null (no header or footer shown even when the layout has room).
    virtual CollectionReusableView* viewForSupplementaryElement(CollectionView* collectionView,
                                                                CollectionViewLayoutAttributes::Kind kind,
                                                                const IndexPath& indexPath);
};

}  // namespace platform
