#pragma once
// A view showing text: font, colour, alignment, number of lines (0 = any), line
// breaking, optional per-range colours and fonts, and an extra line spacing. Text is
// centred vertically in the bounds, as on the phone. Does not take touches by default.

#include "platform/ui/views/View.h"

#include <QFont>
#include <QList>

#include <memory>

namespace platform {

// A run of text with its own font or colour (ranges in UTF-16 code units).
struct TextAttributeRange {
    int start = 0;
    int length = 0;
    QFont font;  // used when fontSet
    bool fontSet = false;
    QColor color;  // used when valid
    bool underline = false;
};

class Label : public View {
    Q_OBJECT
public:
    explicit Label(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~Label() override;

    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont& font);
    [[nodiscard]] QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color);
    [[nodiscard]] QColor highlightedTextColor() const { return m_highlightedTextColor; }
    void setHighlightedTextColor(const QColor& color);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    [[nodiscard]] TextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(TextAlignment alignment);
    [[nodiscard]] int numberOfLines() const { return m_lines; }
    void setNumberOfLines(int lines);
    [[nodiscard]] LineBreakMode lineBreakMode() const { return m_lineBreak; }
    void setLineBreakMode(LineBreakMode mode);
    [[nodiscard]] bool adjustsFontSizeToFitWidth() const { return m_adjustsFont; }
    void setAdjustsFontSizeToFitWidth(bool on);
    [[nodiscard]] double minimumScaleFactor() const { return m_minimumScale; }
    void setMinimumScaleFactor(double factor) { m_minimumScale = factor; }
    [[nodiscard]] QColor shadowColor() const { return m_shadowColor; }
    void setShadowColor(const QColor& color);
    [[nodiscard]] QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF& offset);
    // Extra space between lines, in points.
    [[nodiscard]] double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing);
    // Attributed text: the plain text plus runs that change font, colour or underline.
    [[nodiscard]] const QList<TextAttributeRange>& attributes() const { return m_attributes; }
    void setAttributedText(const QString& text, const QList<TextAttributeRange>& attributes);
    // Width available to wrapped lines when sizing (0 = the current width).
    [[nodiscard]] double preferredMaxLayoutWidth() const { return m_preferredWidth; }
    void setPreferredMaxLayoutWidth(double width) { m_preferredWidth = width; }

    // The rectangle the text takes within bounds for the given number of lines.
    [[nodiscard]] virtual QRectF textRectForBounds(const QRectF& bounds, int numberOfLines) const;
    virtual void drawTextInRect(QPainter* painter, const QRectF& rect);

    // Times the text drawn was laid out into lines or its lines shaped: a frame that only
    // moves the label adds none (tests).
    [[nodiscard]] int drawnTextShapings() const { return m_drawLayout.shapings; }

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    [[nodiscard]] QSizeF intrinsicContentSize() const override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    // Lines as drawn or measured: kept until the text, the font or the width changes.
    struct TextLayout {
        QList<QString> lines;
        QList<int> starts;    // index of each line's first character in the text
        QList<double> widths; // advance of each line
        double lineHeight = 0;
        double ascent = 0;
        double width = 0;     // the widest line (trimmed)
    };
    // The drawn lines shaped once: frames that only move the label shape nothing.
    struct ShapedLines;
    struct LayoutSlot {
        bool valid = false;
        double width = 0;
        int lines = 0;
        QFont font;
        TextLayout layout;
        std::unique_ptr<ShapedLines> shaped;
        int shapings = 0;
    };
    const TextLayout& cachedLayout(LayoutSlot& slot, const QFont& font, double width, int lines) const;
    static const ShapedLines& shapedLines(LayoutSlot& slot);
    void invalidateTextLayout();

    QString m_text;
    QFont m_font;
    QColor m_textColor = Qt::black;
    QColor m_highlightedTextColor;
    bool m_highlighted = false;
    bool m_enabled = true;
    TextAlignment m_alignment = TextAlignment::Left;
    int m_lines = 1;
    LineBreakMode m_lineBreak = LineBreakMode::TruncateTail;
    bool m_adjustsFont = false;
    double m_minimumScale = 0;
    QColor m_shadowColor;
    QSizeF m_shadowOffset{0, -1};
    double m_lineSpacing = 0;
    QList<TextAttributeRange> m_attributes;
    double m_preferredWidth = 0;
    mutable LayoutSlot m_drawLayout;
    mutable LayoutSlot m_measureLayout;
};

}  // namespace platform
