/*
 * Extends the common home row with a strip of ranking posters: the constructor builds it,
 * updateViewWithModel fills it and layoutSubviews gives it the room below the row's top 48 points.
 */
#include "catalogue/KPRecommendTopsTableViewCell.h"

#include "catalogue/KPCatalogueCells.h"
#include "catalogue/KPTopCollectionView.h"
#include "common/KPCollectionViewFlowLayout.h"

KPRecommendTopsTableViewCell::KPRecommendTopsTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    // The strip is given its cell class by name, so the classes are registered before it is built.
    KPCatalogueCells::registerClasses();
    m_strip = new KPTopCollectionView(QRectF(), new KPCommonCollectionViewFlowLayout(), QStringLiteral("KPTopCollectionViewCell"), QStringLiteral("KPTopCollectionViewCell"));
    contentView()->addSubview(m_strip);
}

void KPRecommendTopsTableViewCell::updateViewWithModel(const QVariant& item)
{
    KPRecommendTableViewCell::updateViewWithModel(item);
    fillStrip(m_strip, item);
}

void KPRecommendTopsTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    // At the row height of 221 the strip gets 221 - 48 = 173 points.
    placeStrip(m_strip, QRectF(0, 48, bounds().width(), bounds().height() - 48));
}

#include "moc_KPRecommendTopsTableViewCell.cpp"
