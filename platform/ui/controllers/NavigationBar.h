#pragma once
// The bar at the top of a navigation stack, 44 points high: the top item's title (or
// title view) in the middle, its left items (or a back button naming the item below)
// and right items at the sides. The back button asks its delegate, then pops.
// As on the phone, an item takes the taps of its slot of the bar around it, not only
// those on its drawn frame (see hitTest).

#include "platform/ui/views/View.h"

#include <QFont>
#include <QHash>

#include <functional>

namespace platform {

class Button;
class Label;
class NavigationItem;

class NavigationBar : public View {
    Q_OBJECT
public:
    enum class BarStyle { Default = 0, Black = 1 };
    enum class BarMetrics { Default, LandscapePhone };

    explicit NavigationBar(const QRectF& frame = QRectF(), View* superview = nullptr);

    [[nodiscard]] BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    [[nodiscard]] bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool translucent);
    // Colour of the bar's buttons: the back button and every item without a tint of
    // its own, also items made before.
    void setTintColor(const QColor& color);
    [[nodiscard]] QColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const QColor& color);
    void setBackgroundImage(const QImage& image, BarMetrics metrics = BarMetrics::Default);
    [[nodiscard]] QImage backgroundImage(BarMetrics metrics = BarMetrics::Default) const;
    [[nodiscard]] QImage shadowImage() const { return m_shadowImage; }
    void setShadowImage(const QImage& image);
    // Title text look.
    [[nodiscard]] QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont& font);
    [[nodiscard]] QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& color);
    [[nodiscard]] QColor titleShadowColor() const { return m_titleShadowColor; }
    void setTitleShadowColor(const QColor& color);
    [[nodiscard]] QImage backIndicatorImage() const { return m_backIndicator; }
    void setBackIndicatorImage(const QImage& image);

    // The items, bottom first; the last is shown.
    [[nodiscard]] QList<NavigationItem*> items() const;
    void setItems(const QList<NavigationItem*>& items, bool animated = false);
    void pushNavigationItem(NavigationItem* item, bool animated = false);
    void popNavigationItem(bool animated = false);
    [[nodiscard]] NavigationItem* topItem() const;
    [[nodiscard]] NavigationItem* backItem() const;

    // Runs when the back button is tapped (the navigation controller pops).
    void setBackAction(std::function<void()> action) { m_backAction = std::move(action); }
    // The back button shown now, or null.
    [[nodiscard]] Button* backButton() const { return m_backButton; }
    [[nodiscard]] Label* titleLabel() const { return m_titleLabel; }

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;
    // A point on the bar that misses every item goes to the item whose slot holds it:
    // the bar's height and at least kSlotWidth points about the item, the outermost left
    // item out to the left edge and the outermost right item out to the right edge, never
    // over a neighbour, the title or a view that takes no taps, such as a logo (the
    // nearer wins where two slots meet). The touch then belongs to that item as if it
    // had fallen on its nearest point.
    [[nodiscard]] View* hitTest(const QPointF& point) override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

    static constexpr double kHeight = 44;
    static constexpr double kSlotWidth = 44;

private:
    void refresh();
    [[nodiscard]] View* itemForSlotAt(double x) const;

    BarStyle m_barStyle = BarStyle::Default;
    bool m_translucent = true;
    QColor m_barTint;
    QHash<int, QImage> m_backgrounds;
    QImage m_shadowImage;
    QFont m_titleFont;
    QColor m_titleColor = Qt::black;
    QColor m_titleShadowColor;
    QImage m_backIndicator;
    QList<QPointer<NavigationItem>> m_items;
    std::function<void()> m_backAction;
    Button* m_backButton = nullptr;
    Label* m_titleLabel = nullptr;
    QList<QPointer<View>> m_shownViews;
};

}  // namespace platform
