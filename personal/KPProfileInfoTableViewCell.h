#pragma once
// A row of the personal-information list: the base row with the avatar on the right
// for the avatar row, and the account, nickname, birthday or gender as detail.
// Owned by its table; main thread.

#include "personal/KPCommonTableViewCell.h"

class KPAvatarImageView;

class KPProfileInfoTableViewCell final : public KPCommonTableViewCell {
    Q_OBJECT
public:
    explicit KPProfileInfoTableViewCell(CellStyle style = CellStyle::Subtitle, const QString& reuseIdentifier = {});

    [[nodiscard]] KPAvatarImageView* avatar() const { return m_avatar; }

    void configurCellStyleWithIndexPath(const platform::IndexPath& indexPath, const KPKeyedRows& rows) override;
    void layoutSubviews() override;

protected:
    void initialization() override;

private:
    KPAvatarImageView* m_avatar = nullptr;
};
