#pragma once
// A bar of items along the bottom, 44 points high; fixed spaces take their width and
// flexible spaces share what is left.

#include "platform/ui/views/View.h"

namespace platform {

class BarButtonItem;

class Toolbar : public View {
    Q_OBJECT
public:
    explicit Toolbar(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] QList<BarButtonItem*> items() const;
    void setItems(const QList<BarButtonItem*>& items, bool animated = false);
    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool on) { m_translucent = on; }
    // Colour of the items without a tint of their own, also items made before.
    void setTintColor(const QColor& color);
    [[nodiscard]] QColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const QColor& color);
    void setBackgroundImage(const QImage& image);

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

    static constexpr double kHeight = 44;

private:
    QList<QPointer<BarButtonItem>> m_items;
    QList<QPointer<View>> m_shownViews;
    bool m_translucent = true;
    QColor m_barTint;
    QImage m_background;
};

}  // namespace platform
