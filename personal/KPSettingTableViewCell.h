#pragma once
// A row of the settings page: the base row with a switch for the two preference
// keys (writing through to the preferences at every change) and the gold "New" mark
// of the version row. Owned by its table; main thread.

#include "personal/KPCommonTableViewCell.h"

namespace platform {
class Switch;
}  // namespace platform

class KPSettingTableViewCell final : public KPCommonTableViewCell {
    Q_OBJECT
public:
    explicit KPSettingTableViewCell(CellStyle style = CellStyle::Subtitle, const QString& reuseIdentifier = {});

    [[nodiscard]] platform::Switch* switchView() const { return m_switchView; }
    [[nodiscard]] platform::Label* aNewLabel() const { return m_aNewLabel; }

    void configurCellStyleWithIndexPath(const platform::IndexPath& indexPath, const KPKeyedRows& rows) override;
    void layoutSubviews() override;
    // The switch changed: the preference of the row's key takes its state.
    void actionSwitch();

    [[nodiscard]] static QColor onTintColour();

protected:
    void initialization() override;

private:
    platform::Switch* m_switchView = nullptr;
    platform::Label* m_aNewLabel = nullptr;
};
