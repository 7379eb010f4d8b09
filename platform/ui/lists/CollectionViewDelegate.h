#pragma once
// What a collection view with a flow layout asks and tells its delegate, besides the
// scroll messages. Size questions answer nullopt by default: the layout's own
// property applies.

#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/views/Geometry.h"

#include <QSizeF>

#include <optional>

namespace platform {

class CollectionView;
class CollectionViewCell;

class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath);
    virtual bool shouldSelectItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath);
    virtual void didSelectItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath);
    virtual void didDeselectItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath);
    virtual void willDisplayCell(CollectionView* collectionView, CollectionViewCell* cell,
                                 const IndexPath& indexPath);
    virtual void didEndDisplayingCell(CollectionView* collectionView, CollectionViewCell* cell,
                                      const IndexPath& indexPath);

    // Flow layout. The layout asks the first item of each section first: when this
    // default body answers it, every item of the section takes the layout's item size
    // and the others are not asked (so long sections lay out in constant time). An
    // override answers for every item.
    virtual std::optional<QSizeF> sizeForItemAtIndexPath(CollectionView* collectionView, const IndexPath& indexPath);
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView* collectionView, int section);
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView* collectionView, int section);
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView* collectionView,
                                                                           int section);
    virtual std::optional<QSizeF> referenceSizeForHeaderInSection(CollectionView* collectionView, int section);
    virtual std::optional<QSizeF> referenceSizeForFooterInSection(CollectionView* collectionView, int section);
};

}  // namespace platform
