#include "personal/KPWatchingRecordCell.h"

#include "service/KPAFDataSource.h"
#include "service/KPHistoryModel.h"
#include "service/KPUtility.h"

KPWatchingRecordCell::KPWatchingRecordCell(CellStyle style, const QString& reuseIdentifier)
    : KPMyRecordsFollowCell(style, reuseIdentifier)
{
}

QString KPWatchingRecordCell::secondLine(const KPHistoryModel& record) const
{
    return QStringLiteral("已观看至%1/%2")
        .arg(KPUtility::stringBySecond(record.episode_time_position.toDouble()), record.episode_time_length);
}

#include "moc_KPWatchingRecordCell.cpp"
