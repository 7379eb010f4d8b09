#pragma once
// An on/off switch, 51 x 31 points; a tap flips it and sends ValueChanged.

#include "platform/ui/views/Control.h"

namespace platform {

class Switch : public Control {
    Q_OBJECT
public:
    explicit Switch(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    [[nodiscard]] QColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const QColor& color);

    void endTracking(const Touch& touch) override;
    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    bool m_on = false;
    QColor m_onTint = QColor(76, 217, 100);
};

}  // namespace platform
