#pragma once
// A row of the my-films page's follow list (and the base of the watch-record row): a
// small landscape picture, the name, the score and the year with the categories.
// Its delete button sits inside the row's frame, 10 points in from its top, bottom
// and right. Owned by its table; main thread.

#include "common/KPTopColumnTableViewCell.h"

struct KPHistoryModel;

class KPMyRecordsFollowCell : public KPTopColumnTableViewCell {
    Q_OBJECT
public:
    explicit KPMyRecordsFollowCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    // A KPHistoryModel fills the row; any other item changes nothing.
    void updateViewWithModel(const QVariant& item) override;
    void updateViewWithRecord(const KPHistoryModel& record);
    void layoutSubviews() override;

protected:
    // The second subtitle of a record.
    [[nodiscard]] virtual QString secondLine(const KPHistoryModel& record) const;
};
