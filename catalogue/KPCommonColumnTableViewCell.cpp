/*
 * Fills and places a row of two posters. updateViewWithModel takes the row's list, hides the right
 * poster when there is no second item and hands each item to fill, which picks the texts and
 * picture by the item's type. Placement is fixed in layoutSubviews and does not depend on the
 * contents.
 */
#include "catalogue/KPCommonColumnTableViewCell.h"

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "common/KPCommonPosterView.h"
#include "service/KPUtility.h"
#include "service/KPVariantList.h"
#include "ui/Additions.h"

#include "platform/ui/views/Label.h"

namespace {

const QString kPlaceholder = QStringLiteral("placeholder_147_202.5@2x");

void fill(KPCommonPosterView* poster, const QVariant& item)
{
    // Cells are reused, so a poster hidden for an earlier short row must be shown again.
    poster->setHidden(false);
    if (const auto* album = KPVariantList::as<KPAlbumModel>(item)) {
        poster->title()->setText(album->name);
        KPCatalogueLook::setAttributedText(poster->subTitle(), KPUtility::IMDbScoreString(album->imdb_score));
        KPCatalogueLook::bindPicture(poster->imageView(), album->vert_image, kPlaceholder);
    } else if (const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item)) {
        poster->title()->setText(topic->topic_name);
        // A topic has no score; clearing the text removes the one an album may have left in a
        // reused cell.
        poster->subTitle()->setText(QString());
        KPCatalogueLook::bindPicture(poster->imageView(), topic->vert_image, kPlaceholder);
    }
}

}  // namespace

KPCommonColumnTableViewCell::KPCommonColumnTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPColumnTableViewCell(style, reuseIdentifier)
{
    m_leftView = new KPCommonPosterView(QRectF(), contentView());
    m_leftView->setTag(0);
    m_rightView = new KPCommonPosterView(QRectF(), contentView());
    m_rightView->setTag(1);
    m_leftView->setHidden(true);
}

void KPCommonColumnTableViewCell::updateViewWithModel(const QVariant& item)
{
    if (item.metaType() != QMetaType::fromType<QVariantList>())
        return;
    const QVariantList pair = item.toList();
    if (pair.size() < 2)
        m_rightView->setHidden(true);
    for (qsizetype i = 0; i < pair.size(); ++i)
        fill(i == 0 ? m_leftView : m_rightView, pair.at(i));
}

void KPCommonColumnTableViewCell::layoutSubviews()
{
    KPColumnTableViewCell::layoutSubviews();
    // The right poster follows from the left: it starts at 8 + 148 + 8 = 164 and ends at 312. Both
    // end at 10 + 226 = 236, the value of cellHeight, so changing one means changing the other.
    m_leftView->setFrame(QRectF(8, 10, 148, 226));
    m_rightView->setFrame(QRectF(Additions::right(m_leftView) + 8, Additions::top(m_leftView),
                                 Additions::width(m_leftView), Additions::height(m_leftView)));
}

#include "moc_KPCommonColumnTableViewCell.cpp"
