#pragma once
// A row of a topics list: one wide framed topic picture. Owned by its table; main thread.

#include "common/KPColumnTableViewCell.h"

class KPSpecialTopicPosterView;

class KPSpecialTopicColumnTableViewCell : public KPColumnTableViewCell {
    Q_OBJECT
public:
    explicit KPSpecialTopicColumnTableViewCell(CellStyle style = CellStyle::Default,
                                               const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 181.5; }
    [[nodiscard]] KPSpecialTopicPosterView* posterView() const { return m_posterView; }

    // A KPSpecialTopicModel shows its picture; any other item changes nothing.
    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPSpecialTopicPosterView* m_posterView = nullptr;
};
