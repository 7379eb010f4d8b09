#pragma once
// A text button drawn as a link: a range of its title is underlined. The line's ends
// are estimated from the characters (a Chinese character one font size wide, any other
// character 0.56 of it) rather than measured. Main thread only.

#include "platform/ui/views/Button.h"

#include <optional>

// Characters of a text, in UTF-16 code units.
struct KPTextRange {
    quint64 location = 0;
    quint64 length = 0;
    friend bool operator==(const KPTextRange&, const KPTextRange&) = default;
};

class KPUnderlinedButton : public platform::Button {
    Q_OBJECT
public:
    explicit KPUnderlinedButton(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    [[nodiscard]] static KPUnderlinedButton* underlinedButton();

    // Unless set (to anything but (0, 0)), the whole current title.
    [[nodiscard]] KPTextRange underlinedRange() const;
    void setUnderlinedRange(const KPTextRange& range);
    // Unless set, the title's colour at the first read (the first drawing), kept from
    // then on: a later change of the title's colour leaves the line as it was.
    [[nodiscard]] QColor underlinedColor();
    void setUnderlinedColor(const QColor& color) { m_underlinedColor = color; }
    // A text kept for the owner; the drawing does not read it.
    [[nodiscard]] QString underlinedText() const { return m_underlinedText; }
    void setUnderlinedText(const QString& text) { m_underlinedText = text; }

    // Where the line starts and ends, in points from the title label's left edge.
    [[nodiscard]] std::pair<double, double> underlineSpan();

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    KPTextRange m_underlinedRange;
    QColor m_underlinedColor;
    QString m_underlinedText;
};
