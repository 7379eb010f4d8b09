#include "catalogue/KPRecommendCommonTableViewCell.h"

#include "catalogue/KPCatalogueItem.h"
#include "catalogue/KPCollectionViewFlowLayout.h"
#include "catalogue/KPRecommendCollectionView.h"

KPRecommendCommonTableViewCell::KPRecommendCommonTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    m_strip = new KPRecommendCollectionView(QRectF(), new KPCommonCollectionViewFlowLayout(), QStringLiteral("KPCommonCollectionViewCell"), QStringLiteral("KPCommonCollectionViewCell"));
    contentView()->addSubview(m_strip);
}

void KPRecommendCommonTableViewCell::updateViewWithModel(const QVariant& item)
{
    KPRecommendTableViewCell::updateViewWithModel(item);
    const auto* section = KPCatalogueItem::as<KPSectionModel>(item);
    if (!section)
        return;
    m_strip->setRecommendController(recommendController());
    m_strip->setCollectionArray(section->contents);
}

void KPRecommendCommonTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    m_strip->setFrame(QRectF(0, 48, bounds().width(), bounds().height() - 48));
    m_strip->setContentInset(platform::EdgeInsets{0, 7.5, 0, 7.5});
}
