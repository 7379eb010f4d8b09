/*
 * Serves the shelf's groups to the strip: the index of a group is its section, the index of a film
 * its item. setCollectionDic only stores new groups, so until the owner reloads, an index may
 * belong to the earlier ones; the methods here check upper bounds for that reason.
 */
#include "catalogue/KPMyMoviesCollectionView.h"

#include "catalogue/KPMyMoviesCollectionViewCell.h"
#include "service/KPVariantList.h"

int KPMyMoviesCollectionView::numberOfSectionsInCollectionView(platform::CollectionView*)
{
    return int(m_itemsDic.size());
}

int KPMyMoviesCollectionView::numberOfItemsInSection(platform::CollectionView*, int section)
{
    return section >= 0 && section < m_itemsDic.size() ? int(m_itemsDic.at(section).films.size()) : 0;
}

platform::CollectionViewCell* KPMyMoviesCollectionView::cellForItemAtIndexPath(platform::CollectionView*,
                                                                               const platform::IndexPath& indexPath)
{
    // Dequeued before any check, so a cell is returned even when no film matches the index.
    platform::CollectionViewCell* cell = dequeueCell(indexPath);
    auto* shelfCell = qobject_cast<KPMyMoviesCollectionViewCell*>(cell);
    if (!shelfCell || indexPath.section >= m_itemsDic.size())
        return cell;
    const KPMyMovieGroup& group = m_itemsDic.at(indexPath.section);
    // The second argument is true only for "history".
    if (indexPath.item() < group.films.size())
        shelfCell->updateData(KPVariantList::item(group.films.at(indexPath.item())),
                              group.key == QLatin1String(KPMyMovieListModel::kHistory));
    return cell;
}

#include "moc_KPMyMoviesCollectionView.cpp"
