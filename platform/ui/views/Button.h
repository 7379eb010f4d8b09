#pragma once
// A button with per-state titles, title colours, images and background images
// (stretchable with caps), content, image and title edge insets, and an image left of
// the title as on the phone. A state without its own value falls back to normal.
// Touch-up-inside fires when a touch that began on it lifts inside it.

#include "platform/ui/views/Control.h"

#include <QFont>
#include <QHash>

namespace platform {

class ImageView;
class Label;

class Button : public Control {
    Q_OBJECT
public:
    enum class Type { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

    explicit Button(const QRectF& frame = QRectF(), View* superview = nullptr);
    explicit Button(Type type, View* superview = nullptr);
    [[nodiscard]] static Button* buttonWithType(Type type) { return new Button(type); }

    [[nodiscard]] Type buttonType() const { return m_type; }

    void setTitle(const QString& title, unsigned state = ControlStateNormal);
    [[nodiscard]] QString titleForState(unsigned state) const;
    void setTitleColor(const QColor& color, unsigned state = ControlStateNormal);
    [[nodiscard]] QColor titleColorForState(unsigned state) const;
    void setTitleShadowColor(const QColor& color, unsigned state = ControlStateNormal);
    [[nodiscard]] QColor titleShadowColorForState(unsigned state) const;
    void setImage(const QImage& image, unsigned state = ControlStateNormal);
    [[nodiscard]] QImage imageForState(unsigned state) const;
    void setBackgroundImage(const QImage& image, unsigned state = ControlStateNormal);
    void setBackgroundImage(const ResizableImage& image, unsigned state = ControlStateNormal);
    [[nodiscard]] ResizableImage backgroundImageForState(unsigned state) const;

    // What is shown for the current state.
    [[nodiscard]] QString currentTitle() const;
    [[nodiscard]] QColor currentTitleColor() const;
    [[nodiscard]] QImage currentImage() const;
    [[nodiscard]] ResizableImage currentBackgroundImage() const;

    // The label and image view inside the button (made on first use); set font, lines
    // and alignment on the label, never its text.
    [[nodiscard]] Label* titleLabel();
    [[nodiscard]] ImageView* imageView();
    // Shortcut for titleLabel()->setFont().
    void setTitleFont(const QFont& font);

    [[nodiscard]] EdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const EdgeInsets& insets);
    [[nodiscard]] EdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const EdgeInsets& insets);
    [[nodiscard]] EdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const EdgeInsets& insets);
    [[nodiscard]] bool adjustsImageWhenHighlighted() const { return m_adjustsWhenHighlighted; }
    void setAdjustsImageWhenHighlighted(bool on);
    [[nodiscard]] bool adjustsImageWhenDisabled() const { return m_adjustsWhenDisabled; }
    void setAdjustsImageWhenDisabled(bool on);
    [[nodiscard]] bool showsTouchWhenHighlighted() const { return m_showsTouch; }
    void setShowsTouchWhenHighlighted(bool on);
    [[nodiscard]] bool reversesTitleShadowWhenHighlighted() const { return m_reversesShadow; }
    void setReversesTitleShadowWhenHighlighted(bool on) { m_reversesShadow = on; }

    // Layout rectangles within bounds.
    [[nodiscard]] virtual QRectF backgroundRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF contentRectForBounds(const QRectF& bounds) const;
    [[nodiscard]] virtual QRectF titleRectForContentRect(const QRectF& contentRect) const;
    [[nodiscard]] virtual QRectF imageRectForContentRect(const QRectF& contentRect) const;

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    [[nodiscard]] QSizeF intrinsicContentSize() const override;
    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

protected:
    void stateDidChange() override;

private:
    template <class T>
    [[nodiscard]] T valueFor(const QHash<unsigned, T>& map, unsigned state) const;
    void refreshContent();
    [[nodiscard]] QSizeF titleSize() const;
    [[nodiscard]] QSizeF imageSize() const;

    Type m_type = Type::Custom;
    QHash<unsigned, QString> m_titles;
    QHash<unsigned, QColor> m_titleColors;
    QHash<unsigned, QColor> m_shadowColors;
    QHash<unsigned, QImage> m_images;
    QHash<unsigned, ResizableImage> m_backgrounds;
    Label* m_titleLabel = nullptr;
    ImageView* m_imageView = nullptr;
    EdgeInsets m_contentInsets;
    EdgeInsets m_titleInsets;
    EdgeInsets m_imageInsets;
    bool m_adjustsWhenHighlighted = true;
    bool m_adjustsWhenDisabled = true;
    bool m_showsTouch = false;
    bool m_reversesShadow = false;
};

}  // namespace platform
