/*
 * Extends the base row with one strip of topics. The base class supplies the title, the more
 * button and the helpers that fill and place the strip.
 */
#include "catalogue/KPRecommendSpecialTopicTableViewCell.h"

#include "catalogue/KPCatalogueCells.h"
#include "catalogue/KPSpecialTopicCollectionView.h"
#include "common/KPCollectionViewFlowLayout.h"

KPRecommendSpecialTopicTableViewCell::KPRecommendSpecialTopicTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    KPCatalogueCells::registerClasses();
    m_strip = new KPSpecialTopicCollectionView(QRectF(), new KPSpecialTopicCollectionViewFlowLayout(), QStringLiteral("KPSpecialTopicCollectionViewCell"), QStringLiteral("KPSpecialTopicCollectionViewCell"));
    contentView()->addSubview(m_strip);
}

void KPRecommendSpecialTopicTableViewCell::updateViewWithModel(const QVariant& item)
{
    // The base call sets title and more button, fillStrip the contents; both ignore an item that
    // isn't a section, so the row stays consistent.
    KPRecommendTableViewCell::updateViewWithModel(item);
    fillStrip(m_strip, item);
}

void KPRecommendSpecialTopicTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    // The strip ends at 60 + 170 = 230, within the row's cellHeight of 251.
    placeStrip(m_strip, QRectF(0, 60, bounds().width(), 170));
}

#include "moc_KPRecommendSpecialTopicTableViewCell.cpp"
