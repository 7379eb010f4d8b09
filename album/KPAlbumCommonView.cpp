/*
 * Registers the album page's four cell classes by name and passes a tapped poster on to the
 * delegate. Registration runs while the base constructor's arguments are evaluated, so the names
 * are known before the base strip starts to use them.
 */
#include "album/KPAlbumCommonView.h"

#include "album/KPRecommendCollectionViewCell.h"
#include "album/KPSeriesCollectionViewCell.h"
#include "album/KPStagephotoCollectionViewCell.h"
#include "album/KPStarCollectionViewCell.h"
#include "common/KPClassRegistry.h"

void KPAlbumCommonViewDelegate::tapMoreAction() {}

// Finding the star cell stands for all four names, so a new cell class belongs inside the same
// block. The argument comes back unchanged, which lets the call sit in the constructor's
// initializer list; the reference lives no longer than the string passed in.
const QString& KPAlbumCommonView::registerCellClasses(const QString& cellClassName)
{
    // Once per launch: the registry lives in the services container.
    if (!KPClassRegistry::collectionCell(QStringLiteral("KPStarCollectionViewCell"))) {
        KPClassRegistry::registerCollectionCell(QStringLiteral("KPStarCollectionViewCell"),
                                                [] { return new KPStarCollectionViewCell(); });
        KPClassRegistry::registerCollectionCell(QStringLiteral("KPSeriesCollectionViewCell"),
                                                [] { return new KPSeriesCollectionViewCell(); });
        KPClassRegistry::registerCollectionCell(QStringLiteral("KPRecommendCollectionViewCell"),
                                                [] { return new KPRecommendCollectionViewCell(); });
        KPClassRegistry::registerCollectionCell(QStringLiteral("KPStagephotoCollectionViewCell"),
                                                [] { return new KPStagephotoCollectionViewCell(); });
    }
    return cellClassName;
}

KPAlbumCommonView::KPAlbumCommonView(const QRectF& frame, platform::CollectionViewFlowLayout* layout,
                                     const QString& cellClassName, const QString& identifier,
                                     platform::View* superview)
    : KPRecommendCollectionView(frame, layout, registerCellClasses(cellClassName), identifier, superview)
    , m_cellClassName(cellClassName)
{
}

void KPAlbumCommonView::didSelectItemAtIndexPath(platform::CollectionView*, const platform::IndexPath& indexPath)
{
    // The strip itself goes along as sender, so one delegate can serve several strips; without a
    // delegate the tap is dropped.
    if (KPAlbumCommonViewDelegate* delegate = m_aDelegate.get())
        delegate->KPCollectionView_didSelectItemAtIndexPath(this, indexPath);
}

#include "moc_KPAlbumCommonView.cpp"
