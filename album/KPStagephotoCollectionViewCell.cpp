/*
 * Shows one still in a poster view that fills the cell's width. The poster is created with an
 * empty frame and gets its size in layoutSubviews, while updateData only changes its picture, so
 * the two can run in either order.
 */
#include "album/KPStagephotoCollectionViewCell.h"

#include "album/KPStagephotoModel.h"
#include "common/KPCatalogueLook.h"
#include "common/KPSpecialTopicPosterView.h"
#include "service/KPVariantList.h"

KPStagephotoCollectionViewCell::KPStagephotoCollectionViewCell(const QRectF& frame, platform::View* superview)
    : KPCollectionViewCell(frame, superview)
{
    m_posterView = new KPSpecialTopicPosterView(QRectF(), contentView());
}

void KPStagephotoCollectionViewCell::updateData(const QVariant& item)
{
    // An item of another type gives a null pointer here, so the picture is not rebound.
    if (const KPStagephotoModel* still = KPVariantList::as<KPStagephotoModel>(item))
        KPCatalogueLook::bindPicture(m_posterView->imageView(), still->image_350x350,
                                     QStringLiteral("placeholer_93_128@2x"));
}

void KPStagephotoCollectionViewCell::layoutSubviews()
{
    KPCollectionViewCell::layoutSubviews();
    // The side comes from the width alone, which keeps the poster square whatever the cell's
    // height.
    const double side = bounds().width();
    m_posterView->setFrame(QRectF(0, 0, side, side));
}

#include "moc_KPStagephotoCollectionViewCell.cpp"
