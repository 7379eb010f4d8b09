#pragma once
// A row of a ranking list: a small landscape picture, the title, the score, the year
// with the categories, and the place badge (the first place is the list's header, so
// row n shows place n + 2). The base of the my-films page's record rows. Owned by its
// table; main thread.

#include "common/KPColumnTableViewCell.h"

class KPTopPosterView;

class KPTopColumnTableViewCell : public KPColumnTableViewCell {
    Q_OBJECT
public:
    explicit KPTopColumnTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] static double cellHeight() { return 77; }
    [[nodiscard]] KPTopPosterView* posterView() const { return m_posterView; }

    // A KPAlbumModel fills the row; any other item changes nothing.
    void updateViewWithModel(const QVariant& item) override;
    void layoutSubviews() override;

private:
    KPTopPosterView* m_posterView = nullptr;
};
