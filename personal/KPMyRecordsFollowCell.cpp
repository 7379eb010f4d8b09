#include "personal/KPMyRecordsFollowCell.h"

#include "common/KPCatalogueLook.h"
#include "common/KPTopPosterView.h"
#include "service/KPAFDataSource.h"
#include "service/KPHistoryModel.h"
#include "service/KPVariantList.h"

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

KPMyRecordsFollowCell::KPMyRecordsFollowCell(CellStyle style, const QString& reuseIdentifier)
    : KPTopColumnTableViewCell(style, reuseIdentifier)
{
}

void KPMyRecordsFollowCell::updateViewWithModel(const QVariant& item)
{
    if (const auto* record = KPVariantList::as<KPHistoryModel>(item))
        updateViewWithRecord(*record);
}

QString KPMyRecordsFollowCell::secondLine(const KPHistoryModel& record) const
{
    return QStringLiteral("%1 | %2").arg(record.year, record.serializeCategorysWithSpacing(QString()));
}

void KPMyRecordsFollowCell::updateViewWithRecord(const KPHistoryModel& record)
{
    KPTopPosterView* poster = posterView();
    poster->title()->setText(record.name);
    poster->subTitle()->setText(QStringLiteral("IMDb %1分").arg(record.imdb_score));
    poster->subTwoTitle()->setText(secondLine(record));
    KPCatalogueLook::bindPicture(poster->imageView(), record.horz_image_240x135, QStringLiteral("placeholder_117_66@2x"));
    poster->topImageView()->setHidden(true);
}

void KPMyRecordsFollowCell::layoutSubviews()
{
    KPTopColumnTableViewCell::layoutSubviews();
    // The delete button lines up with the framed poster rather than the whole row.
    if (showingDeleteConfirmation() && deleteConfirmationButton()) {
        const QRectF f = deleteConfirmationButton()->frame();
        deleteConfirmationButton()->setFrame(QRectF(f.x() - 10, f.y() + 10, f.width(), f.height() - 10));
    }
}

#include "moc_KPMyRecordsFollowCell.cpp"
