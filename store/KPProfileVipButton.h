#pragma once
// A button showing the membership state: an icon, "会员" or "非会员", and the expiry
// or "未开通". Owned by whoever adds it; main thread.

#include "platform/ui/views/Button.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPProfileVipButton final : public platform::Button {
    Q_OBJECT
public:
    explicit KPProfileVipButton(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::ImageView* vipIconView() const { return m_vipIconView; }
    [[nodiscard]] platform::Label* vipTagLabel() const { return m_vipTagLabel; }
    [[nodiscard]] platform::Label* vipExpiresTimeLabel() const { return m_vipExpiresTimeLabel; }

    void setVip(bool isVip, const QString& expires);

private:
    platform::ImageView* m_vipIconView = nullptr;
    platform::Label* m_vipTagLabel = nullptr;
    platform::Label* m_vipExpiresTimeLabel = nullptr;
};
