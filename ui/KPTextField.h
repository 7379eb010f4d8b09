#pragma once
// The dark form text field of the log-in, registration and redeem-code forms (with
// text paddings, a placeholder colour and a custom placeholder placement) and the
// text field with inset text of the search bar. Views; main thread.

#include "platform/ui/text/TextField.h"

#include <QColor>

class KPTextField;

class KPTextFieldDelegate : public platform::TextFieldDelegate {
public:
    // The field's own clear control emptied it. Default: nothing.
    virtual void textFieldDidClear(KPTextField* field);
};

class KPTextField : public platform::TextField {
    Q_OBJECT
public:
    explicit KPTextField(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] QColor placeholderTextColor() const { return m_placeholderTextColor; }
    void setPlaceholderTextColor(const QColor& color);
    // Weak; also becomes the field's text field delegate.
    [[nodiscard]] KPTextFieldDelegate* aDelegate() const { return m_aDelegate; }
    void setADelegate(KPTextFieldDelegate* delegate);
    [[nodiscard]] bool showsCustomClearButton() const { return m_showsCustomClearButton; }
    // Hides the right view when false, shows it when true.
    void setShowsCustomClearButton(bool shows);
    // Empties the text, hides the clear control, tells the delegate.
    void clearTextField();

    // Room kept free left and right of the text, in points.
    [[nodiscard]] double paddingLeft() const { return m_paddingLeft; }
    void setPaddingLeft(double padding);
    [[nodiscard]] double paddingRight() const { return m_paddingRight; }
    void setPaddingRight(double padding);

    // Where drawPlaceholderInRect puts the placeholder's top within rect: half the
    // spare height, rounded up, one point lower before system 7.0 and one higher from it.
    [[nodiscard]] double placeholderTop(const QRectF& rect) const;

    [[nodiscard]] QRectF textRectForBounds(const QRectF& bounds) const override;
    [[nodiscard]] QRectF editingRectForBounds(const QRectF& bounds) const override;
    [[nodiscard]] QRectF placeholderRectForBounds(const QRectF& bounds) const override;
    void drawPlaceholderInRect(QPainter* painter, const QRectF& rect) override;

private:
    QColor m_placeholderTextColor;
    KPTextFieldDelegate* m_aDelegate = nullptr;
    bool m_showsCustomClearButton = false;
    double m_paddingLeft = 0;
    double m_paddingRight = 0;
};

// Text and editing rectangles 25 points in from the left and 14 from the right.
class KPInsetsTextField : public platform::TextField {
    Q_OBJECT
public:
    explicit KPInsetsTextField(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    [[nodiscard]] QRectF textRectForBounds(const QRectF& bounds) const override;
    [[nodiscard]] QRectF editingRectForBounds(const QRectF& bounds) const override;
    void drawPlaceholderInRect(QPainter* painter, const QRectF& rect) override;
};
