#pragma once
// A table cell carrying drawn backgrounds for its normal and selected states; its
// owner sets their style from the row's place in its section. Main thread only.

#include "platform/ui/lists/TableViewCell.h"

class KPCustomCellBGView;

class KPCustomCellBGViewProtocol {
public:
    virtual ~KPCustomCellBGViewProtocol() = default;
    [[nodiscard]] virtual KPCustomCellBGView* customBackgroundView() const = 0;
    [[nodiscard]] virtual KPCustomCellBGView* customSelectedBackgroundView() const = 0;
};

class KPCustomBGCell : public platform::TableViewCell, public KPCustomCellBGViewProtocol {
    Q_OBJECT
public:
    explicit KPCustomBGCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {},
                            platform::View* superview = nullptr);

    // The (selected) background view when it is a drawn one, else null.
    [[nodiscard]] KPCustomCellBGView* customBackgroundView() const override;
    [[nodiscard]] KPCustomCellBGView* customSelectedBackgroundView() const override;
};
