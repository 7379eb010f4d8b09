#pragma once
// A row of the purchase records: what was bought, its price (money exactly from fen,
// coins, or both), the day, and the state in red (not done, failed) or gold. Owned by
// its table; main thread.

#include "store/KPPurchasedRecordModel.h"

#include "platform/ui/lists/TableViewCell.h"

#include <QColor>

namespace platform {
class Label;
}  // namespace platform

class KPPurchasedRecordsTableViewCell final : public platform::TableViewCell {
    Q_OBJECT
public:
    struct Texts {
        QString price;
        QString state;
        QColor colour;
    };

    explicit KPPurchasedRecordsTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] const KPRecordModel& recordModel() const { return m_recordModel; }
    void setRecordModel(const KPRecordModel& record);

    [[nodiscard]] platform::Label* commodityLable() const { return m_commodityLable; }
    [[nodiscard]] platform::Label* priceLable() const { return m_priceLable; }
    [[nodiscard]] platform::Label* timeLable() const { return m_timeLable; }
    [[nodiscard]] platform::Label* stateLable() const { return m_stateLable; }

    // The whole coins of an "orderAddition" text's "cost_coin", as text; "" when it
    // is 0, missing, or the text is no JSON object.
    [[nodiscard]] static QString changtoyingbiCoin(const QString& addition);
    // The price, state and state colour of an order.
    [[nodiscard]] static Texts textsFor(const KPRecordModel& record);

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    KPRecordModel m_recordModel;
    platform::Label* m_commodityLable = nullptr;
    platform::Label* m_priceLable = nullptr;
    platform::Label* m_timeLable = nullptr;
    platform::Label* m_stateLable = nullptr;
};
