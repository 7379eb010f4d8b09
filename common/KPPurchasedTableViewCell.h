#pragma once
// A row of the bought-films list: the film's picture, its name and how long it may
// still be watched, worked out from the expiry and the service's clock of the reply
// (so the text stays put while the list is on screen). Every fill sets the validity
// text and its colour, whatever the row showed before. Owned by its table; main
// thread.

#include "purchase/KPStoreReplyModels.h"

#include "platform/ui/lists/TableViewCell.h"

#include <QColor>
#include <QString>

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPPurchasedTableViewCell final : public platform::TableViewCell {
    Q_OBJECT
public:
    struct Validity {
        QString text;
        QColor colour;
    };

    explicit KPPurchasedTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] platform::Label* titleLable() const { return m_titleLable; }
    [[nodiscard]] platform::Label* timeLable() const { return m_timeLable; }
    [[nodiscard]] platform::ImageView* posterView() const { return m_posterView; }

    void updateWithModel(const KPPurchasedInfoModel& model);

    // The remaining validity of a bought film: "观看后开始计时" before the first
    // watch, the expiry day and "已过期" once over (also at the very instant it ends),
    // "剩余不足1小时" in the last hour, else "剩余N小时到期" (whole hours).
    [[nodiscard]] static Validity validity(const KPPurchasedInfoModel& model);

private:
    platform::ImageView* m_posterView = nullptr;
    platform::Label* m_titleLable = nullptr;
    platform::Label* m_timeLable = nullptr;
};
