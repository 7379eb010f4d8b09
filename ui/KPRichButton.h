#pragma once
// A button with an icon centred above a one-line caption, both placed from the icon
// picture's size. The caption is a label of its own; the platform button's title label
// stays unused. Main thread only.

#include "platform/ui/views/Button.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPRichButton : public platform::Button {
    Q_OBJECT
public:
    explicit KPRichButton(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    using platform::Button::setImage;
    void setImage(const QImage& image, const QString& title, const QColor& textColor);

    [[nodiscard]] platform::ImageView* iconView() const { return m_iconView; }
    [[nodiscard]] platform::Label* captionLabel() const { return m_titleLabel; }

    void layoutSubviews() override;

private:
    platform::ImageView* m_iconView = nullptr;
    platform::Label* m_titleLabel = nullptr;
};
