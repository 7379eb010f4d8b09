#include "catalogue/KPRecommendSpecialTopicTableViewCell.h"

#include "catalogue/KPCatalogueItem.h"
#include "catalogue/KPCollectionViewFlowLayout.h"
#include "catalogue/KPSpecialTopicCollectionView.h"

KPRecommendSpecialTopicTableViewCell::KPRecommendSpecialTopicTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    m_strip = new KPSpecialTopicCollectionView(QRectF(), new KPSpecialTopicCollectionViewFlowLayout(), QStringLiteral("KPSpecialTopicCollectionViewCell"), QStringLiteral("KPSpecialTopicCollectionViewCell"));
    contentView()->addSubview(m_strip);
}

void KPRecommendSpecialTopicTableViewCell::updateViewWithModel(const QVariant& item)
{
    KPRecommendTableViewCell::updateViewWithModel(item);
    const auto* section = KPCatalogueItem::as<KPSectionModel>(item);
    if (!section)
        return;
    m_strip->setRecommendController(recommendController());
    m_strip->setCollectionArray(section->contents);
}

void KPRecommendSpecialTopicTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    m_strip->setFrame(QRectF(0, 60, bounds().width(), 170));
    m_strip->setContentInset(platform::EdgeInsets{0, 7.5, 0, 7.5});
}
