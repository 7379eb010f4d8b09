#include "catalogue/KPRecommendTopsTableViewCell.h"

#include "catalogue/KPCatalogueItem.h"
#include "catalogue/KPCollectionViewFlowLayout.h"
#include "catalogue/KPTopCollectionView.h"

KPRecommendTopsTableViewCell::KPRecommendTopsTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    m_strip = new KPTopCollectionView(QRectF(), new KPCommonCollectionViewFlowLayout(), QStringLiteral("KPTopCollectionViewCell"), QStringLiteral("KPTopCollectionViewCell"));
    contentView()->addSubview(m_strip);
}

void KPRecommendTopsTableViewCell::updateViewWithModel(const QVariant& item)
{
    KPRecommendTableViewCell::updateViewWithModel(item);
    const auto* section = KPCatalogueItem::as<KPSectionModel>(item);
    if (!section)
        return;
    m_strip->setRecommendController(recommendController());
    m_strip->setCollectionArray(section->contents);
}

void KPRecommendTopsTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    m_strip->setFrame(QRectF(0, 48, bounds().width(), bounds().height() - 48));
    m_strip->setContentInset(platform::EdgeInsets{0, 7.5, 0, 7.5});
}
