/*
 * Lays out a home row whose lower part is a strip of posters. The constructor makes the strip
 * once, updateViewWithModel refills it for each item, and layoutSubviews places it below the top
 * 48 points; both overrides run the base class's work first.
 */
#include "catalogue/KPRecommendCommonTableViewCell.h"

#include "common/KPCollectionViewFlowLayout.h"
#include "common/KPRecommendCollectionView.h"

KPRecommendCommonTableViewCell::KPRecommendCommonTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    m_strip = new KPRecommendCollectionView(QRectF(), new KPCommonCollectionViewFlowLayout(), QStringLiteral("KPCommonCollectionViewCell"), QStringLiteral("KPCommonCollectionViewCell"));
    contentView()->addSubview(m_strip);
}

void KPRecommendCommonTableViewCell::updateViewWithModel(const QVariant& item)
{
    KPRecommendTableViewCell::updateViewWithModel(item);
    fillStrip(m_strip, item);
}

void KPRecommendCommonTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    // At a bounds height of 221 the strip starts at 48 and is 173 high.
    placeStrip(m_strip, QRectF(0, 48, bounds().width(), bounds().height() - 48));
}

#include "moc_KPRecommendCommonTableViewCell.cpp"
