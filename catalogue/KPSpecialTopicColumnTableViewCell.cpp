/*
 * Draws a topic row as a single framed picture: the constructor makes the poster view with an
 * empty frame, the update binds the topic's wide picture to it, and layout gives it its size.
 */
#include "catalogue/KPSpecialTopicColumnTableViewCell.h"

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPCatalogueLook.h"
#include "common/KPSpecialTopicPosterView.h"
#include "service/KPVariantList.h"

KPSpecialTopicColumnTableViewCell::KPSpecialTopicColumnTableViewCell(CellStyle style,
                                                                     const QString& reuseIdentifier)
    : KPColumnTableViewCell(style, reuseIdentifier)
{
    m_posterView = new KPSpecialTopicPosterView(QRectF(), contentView());
    m_posterView->setPosterBorderWidth(0.5);
}

void KPSpecialTopicColumnTableViewCell::updateViewWithModel(const QVariant& item)
{
    const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item);
    if (!topic)
        return;
    KPCatalogueLook::bindPicture(m_posterView->imageView(), topic->horz_image,
                                 QStringLiteral("placeholder_320_180@2x"));
}

void KPSpecialTopicColumnTableViewCell::layoutSubviews()
{
    KPColumnTableViewCell::layoutSubviews();
    // Leaves 8 at the left, top and right. The picture ends at 8 + 171.5 = 179.5, which leaves 2
    // of the 181.5 row height below it.
    m_posterView->setFrame(QRectF(8, 8, bounds().width() - 16, 171.5));
}

#include "moc_KPSpecialTopicColumnTableViewCell.cpp"
