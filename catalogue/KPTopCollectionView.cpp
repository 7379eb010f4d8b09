/*
 * Fills each ranking cell with its album and also passes the item index, from which the cell
 * derives the place badge; a cell of another class, or an index past the list, is returned
 * unfilled.
 */
#include "catalogue/KPTopCollectionView.h"

#include "catalogue/KPTopCollectionViewCell.h"

platform::CollectionViewCell* KPTopCollectionView::cellForItemAtIndexPath(platform::CollectionView*,
                                                                          const platform::IndexPath& indexPath)
{
    platform::CollectionViewCell* cell = dequeueCell(indexPath);
    if (auto* rankCell = qobject_cast<KPTopCollectionViewCell*>(cell); rankCell && indexPath.item() < itemsArray().size())
        rankCell->updateData(itemsArray().at(indexPath.item()), indexPath.item());
    return cell;
}

#include "moc_KPTopCollectionView.cpp"
