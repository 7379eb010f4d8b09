/*
 * Folds the strip's flat topic list into cells of two: cell i takes items 2i and 2i + 1, and the
 * item count follows the same pairing, so the two methods must change together.
 */
#include "catalogue/KPSpecialTopicCollectionView.h"

#include "common/KPCollectionViewCell.h"

int KPSpecialTopicCollectionView::numberOfItemsInSection(platform::CollectionView*, int)
{
    const qsizetype n = itemsArray().size();
    // Rounds up: five topics give 2 + 1 = 3 cells.
    return int(n / 2 + n % 2);
}

platform::CollectionViewCell* KPSpecialTopicCollectionView::cellForItemAtIndexPath(
    platform::CollectionView*, const platform::IndexPath& indexPath)
{
    platform::CollectionViewCell* cell = dequeueCell(indexPath);
    auto* pairCell = qobject_cast<KPCollectionViewCell*>(cell);
    if (!pairCell)
        return cell;
    // A pair is made afresh for every cell asked for.
    const qsizetype first = qsizetype(indexPath.item()) * 2;
    QVariantList pair;
    if (first < itemsArray().size())
        pair.append(itemsArray().at(first));
    // With five topics, cell 2 gets item 4 alone.
    if (first + 1 < itemsArray().size())
        pair.append(itemsArray().at(first + 1));
    pairCell->updateData(QVariant(pair));
    return cell;
}

#include "moc_KPSpecialTopicCollectionView.cpp"
