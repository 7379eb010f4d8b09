#include "personal/KPWatchingRecordCell.h"

#include "service/KPAFDataSource.h"
#include "service/KPHistoryModel.h"
#include "service/KPUtility.h"

namespace {

// The episode's length as a time like the position before it. The service gives
// seconds; a text that is no number (a length already written as a time) is shown as
// it came, and without a length the line ends at the position.
QString lengthText(const QString& length)
{
    bool seconds = false;
    const double value = length.trimmed().toDouble(&seconds);
    if (seconds)
        return QLatin1Char('/') + KPUtility::stringBySecond(value);
    return length.trimmed().isEmpty() ? QString() : QLatin1Char('/') + length;
}

}  // namespace

KPWatchingRecordCell::KPWatchingRecordCell(CellStyle style, const QString& reuseIdentifier)
    : KPMyRecordsFollowCell(style, reuseIdentifier)
{
}

QString KPWatchingRecordCell::secondLine(const KPHistoryModel& record) const
{
    return QStringLiteral("已观看至%1%2")
        .arg(KPUtility::stringBySecond(record.episode_time_position.toDouble()),
             lengthText(record.episode_time_length));
}

#include "moc_KPWatchingRecordCell.cpp"
