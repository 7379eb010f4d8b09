#pragma once
// A button showing the coin balance: an icon, "影币" and "金额：N". Owned by whoever
// adds it; main thread.

#include "platform/ui/views/Button.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPProfileMovieCoinsButton final : public platform::Button {
    Q_OBJECT
public:
    explicit KPProfileMovieCoinsButton(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] platform::ImageView* coinsIconView() const { return m_coinsIconView; }
    [[nodiscard]] platform::Label* coinsCountLabel() const { return m_coinsCountLabel; }

    void setMovieCoinsCount(int count);

private:
    platform::ImageView* m_coinsIconView = nullptr;
    platform::Label* m_coinsCountLabel = nullptr;
};
