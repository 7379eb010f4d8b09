#pragma once
// A row of the profile page's menu: the base row with an icon before the title and,
// for the VIP and coin rows, the membership state or the coin balance as detail.
// Owned by its table; main thread.

#include "personal/KPCommonTableViewCell.h"

class KPProfileTableViewCell final : public KPCommonTableViewCell {
    Q_OBJECT
public:
    explicit KPProfileTableViewCell(CellStyle style = CellStyle::Default, const QString& reuseIdentifier = {});

    [[nodiscard]] platform::ImageView* cellIconImageView() const { return m_cellIconImageView; }

    void configurCellStyleWithIndexPath(const platform::IndexPath& indexPath, const KPKeyedRows& rows) override;
    void layoutSubviews() override;

    // The icon of a menu key ("" for a key outside the menu).
    [[nodiscard]] static QString iconNameForKey(const QString& key);
    // The detail of a menu key from the session as it stands.
    [[nodiscard]] static QString detailForKey(const QString& key);

protected:
    void initialization() override;

private:
    platform::ImageView* m_cellIconImageView = nullptr;
};
