#pragma once
// A row of the my-films page's watch records: the follow row whose second subtitle
// tells how far the album was watched. Owned by its table; main thread.

#include "personal/KPMyRecordsFollowCell.h"

class KPWatchingRecordCell final : public KPMyRecordsFollowCell {
    Q_OBJECT
public:
    explicit KPWatchingRecordCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

protected:
    [[nodiscard]] QString secondLine(const KPHistoryModel& record) const override;
};
