#include "album/KPAlbumCommonView.h"

#include "album/KPRecommendCollectionViewCell.h"
#include "album/KPSeriesCollectionViewCell.h"
#include "album/KPStagephotoCollectionViewCell.h"
#include "album/KPStarCollectionViewCell.h"

void KPAlbumCommonViewDelegate::tapMoreAction() {}

namespace {

platform::CollectionViewFlowLayout* stripLayout(const QSizeF& itemSize)
{
    auto* layout = new platform::CollectionViewFlowLayout();
    layout->setScrollDirection(platform::CollectionViewFlowLayout::ScrollDirection::Horizontal);
    layout->setMinimumLineSpacing(7);
    layout->setSectionInset({0, 3.5, 0, 3.5});
    layout->setItemSize(itemSize);
    return layout;
}

KPAlbumCollectionViewCell* makeCell(const QString& className)
{
    if (className == QLatin1String("KPStarCollectionViewCell"))
        return new KPStarCollectionViewCell();
    if (className == QLatin1String("KPSeriesCollectionViewCell"))
        return new KPSeriesCollectionViewCell();
    if (className == QLatin1String("KPRecommendCollectionViewCell"))
        return new KPRecommendCollectionViewCell();
    if (className == QLatin1String("KPStagephotoCollectionViewCell"))
        return new KPStagephotoCollectionViewCell();
    return new KPAlbumCollectionViewCell();
}

}  // namespace

platform::CollectionViewFlowLayout* KPAlbumCommonView::posterLayout()
{
    return stripLayout(QSizeF(93, 150));
}

platform::CollectionViewFlowLayout* KPAlbumCommonView::stillsLayout()
{
    return stripLayout(QSizeF(93, 93));
}

KPAlbumCommonView::KPAlbumCommonView(const QRectF& frame, platform::CollectionViewFlowLayout* layout,
                                     const QString& cellClassName, const QString& identifier,
                                     platform::View* superview)
    : platform::CollectionView(frame, layout, superview), m_cellClassName(cellClassName), m_identifier(identifier)
{
    setBackgroundColor(QColor());
    setShowsHorizontalScrollIndicator(false);
    setScrollsToTop(false);
    registerClass(identifier, [cellClassName] { return makeCell(cellClassName); });
    setDataSource(this);
    setDelegate(this);
}

void KPAlbumCommonView::setCollectionArray(const QVariantList& items)
{
    const bool same = items.size() == m_items.size() && (items.isEmpty() || items.constData() == m_items.constData());
    if (same)
        return;
    m_items = items;
    reloadData();
}

int KPAlbumCommonView::numberOfItemsInSection(platform::CollectionView*, int)
{
    return int(m_items.size());
}

platform::CollectionViewCell* KPAlbumCommonView::cellForItemAtIndexPath(platform::CollectionView*,
                                                                        const platform::IndexPath& indexPath)
{
    auto* cell = qobject_cast<KPAlbumCollectionViewCell*>(dequeueReusableCell(m_identifier, indexPath));
    if (cell && indexPath.item() >= 0 && indexPath.item() < m_items.size())
        cell->updateData(m_items.at(indexPath.item()));
    return cell;
}

void KPAlbumCommonView::didSelectItemAtIndexPath(platform::CollectionView*, const platform::IndexPath& indexPath)
{
    if (KPAlbumCommonViewDelegate* delegate = m_aDelegate.get())
        delegate->KPCollectionView_didSelectItemAtIndexPath(this, indexPath);
}
