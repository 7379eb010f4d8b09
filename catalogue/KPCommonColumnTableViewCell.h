#pragma once
// A row of a posters list: two portrait posters side by side, each with its title and
// score; a row of one shows only the left poster. Owned by its table; main thread.

#include "common/KPColumnTableViewCell.h"

class KPCommonPosterView;

class KPCommonColumnTableViewCell : public KPColumnTableViewCell {
    Q_OBJECT
public:
    explicit KPCommonColumnTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 236; }
    [[nodiscard]] KPCommonPosterView* leftView() const { return m_leftView; }
    [[nodiscard]] KPCommonPosterView* rightView() const { return m_rightView; }

    // A list of one or two items (album records; a special topic shows its name and
    // picture); any other item changes nothing.
    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPCommonPosterView* m_leftView = nullptr;
    KPCommonPosterView* m_rightView = nullptr;
};
