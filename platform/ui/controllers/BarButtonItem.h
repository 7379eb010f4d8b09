#pragma once
// An item of a navigation bar or toolbar: a custom view, a title or image button, a
// system item, or a fixed or flexible space. The bar makes a button for the items
// without a custom view, drawn in the item's tint or else the bar's, whenever either
// was set (also after the button was made).

#include "platform/ui/views/View.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace platform {

class BarButtonItem : public QObject {
    Q_OBJECT
public:
    enum class Style { Plain, Bordered, Done };
    enum class SystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action,
                            Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind,
                            FastForward, Undo, Redo };
    using Action = std::function<void(BarButtonItem*)>;

    // An item showing view (the bar owns the view while shown).
    explicit BarButtonItem(View* customView, QObject* parent = nullptr);
    BarButtonItem(const QString& title, Style style, Action action = {}, QObject* parent = nullptr);
    BarButtonItem(const QImage& image, Style style, Action action = {}, QObject* parent = nullptr);
    BarButtonItem(SystemItem item, Action action = {}, QObject* parent = nullptr);
    ~BarButtonItem() override;

    [[nodiscard]] static BarButtonItem* fixedSpace(double width, QObject* parent = nullptr);
    [[nodiscard]] static BarButtonItem* flexibleSpace(QObject* parent = nullptr);

    [[nodiscard]] View* customView() const { return m_customView; }
    void setCustomView(View* view);
    [[nodiscard]] QString title() const { return m_title; }
    void setTitle(const QString& title);
    [[nodiscard]] QImage image() const { return m_image; }
    void setImage(const QImage& image);
    [[nodiscard]] Style style() const { return m_style; }
    void setStyle(Style style) { m_style = style; }
    [[nodiscard]] bool isSystemItem() const { return m_isSystem; }
    [[nodiscard]] SystemItem systemItem() const { return m_systemItem; }
    [[nodiscard]] bool isFixedSpace() const { return m_isSystem && m_systemItem == SystemItem::FixedSpace; }
    [[nodiscard]] bool isFlexibleSpace() const { return m_isSystem && m_systemItem == SystemItem::FlexibleSpace; }
    // Width of a fixed space or a button (0 = its natural width).
    [[nodiscard]] double width() const { return m_width; }
    void setWidth(double width);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // The item's own tint; an invalid colour (the default) takes the bar's.
    [[nodiscard]] QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color);
    // The tint of the bar showing the item, set by the bar whenever it changes; the
    // item's own tint wins over it.
    void setBarTintColor(const QColor& color);
    // What the item's button is drawn in: its own tint, else the bar's, else invalid.
    [[nodiscard]] QColor effectiveTintColor() const { return m_tint.isValid() ? m_tint : m_barTint; }
    void setAction(Action action) { m_action = std::move(action); }
    // Runs the action (as a tap on the item does).
    void trigger();

    // The view the bar shows for this item: the custom view, or a button made on first
    // use. Null for spaces.
    [[nodiscard]] View* barView();

signals:
    void changed();

private:
    void applyTint();

    QPointer<View> m_customView;
    QPointer<View> m_button;
    QString m_title;
    QImage m_image;
    Style m_style = Style::Plain;
    bool m_isSystem = false;
    SystemItem m_systemItem = SystemItem::Done;
    double m_width = 0;
    bool m_enabled = true;
    int m_tag = 0;
    QColor m_tint;
    QColor m_barTint;
    Action m_action;
};

}  // namespace platform
