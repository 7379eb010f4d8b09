/*
 * Draws and measures text in two stages: layoutLines breaks the text into strings with their
 * widths, and shapedLines turns those strings into glyph runs for plain text. Each stage's result
 * is kept in a slot, one for measuring and one for drawing, so that sizing at another width does
 * not discard what the next frame draws. A slot checks its own width, line count and font at
 * lookup; setters that change other inputs of the layout have to call invalidateTextLayout.
 * Drawing goes from drawRect, which clips, to drawTextInRect, which picks the font, fetches the
 * lines, centres them and paints. Text with attributes skips the glyph runs and is painted
 * character by character.
 */
#include "platform/ui/views/Label.h"

#include "platform/ui/text/Font.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace platform {

namespace {

// The three lists run in parallel: entry i of each describes line i.
struct LaidOut {
    QList<QString> lines;
    QList<int> starts;  // index of each line's first character in the text
    QList<double> widths;
    double lineHeight = 0;
    double ascent = 0;
    double width = 0;
};

// Breaks text into at most maxLines lines of width (0 = unlimited); the last line is
// elided when text remains.
LaidOut layoutLines(const QString& text, const QFont& font, double width, int maxLines, LineBreakMode mode,
                    double spacing)
{
    LaidOut out;
    const QFontMetricsF fm(font);
    // The spacing is counted in every line, the last one too, so whoever computes a block's height
    // takes one spacing off again.
    out.lineHeight = fm.lineSpacing() + spacing;
    out.ascent = fm.ascent();
    // Empty text gives no lines at all but still the line metrics; height calculations test for
    // the empty list before they subtract the spacing.
    if (text.isEmpty())
        return out;
    const bool single = maxLines == 1;
    // With no width there is nothing to wrap to, so a label of several lines is also laid out as
    // one here, its newlines turned into spaces.
    if (single || width <= 0) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The small tolerance keeps a line from being elided over a rounding difference when it is
        // given just its own width. The wrapping modes fall to the default case and leave the line
        // whole, to be cut by the clip in drawRect.
        if (single && width > 0 && fm.horizontalAdvance(line) > width + 0.01) {
            switch (mode) {
            case LineBreakMode::TruncateHead:
                line = fm.elidedText(line, Qt::ElideLeft, width);
                break;
            case LineBreakMode::TruncateMiddle:
                line = fm.elidedText(line, Qt::ElideMiddle, width);
                break;
            case LineBreakMode::TruncateTail:
                line = fm.elidedText(line, Qt::ElideRight, width);
                break;
            default:
                break;
            }
        }
        out.lines.append(line);
        out.starts.append(0);
        out.width = fm.horizontalAdvance(line);
        out.widths.append(out.width);
        return out;
    }
    QString wrapped = text;
    // QTextLayout breaks a line at a line separator, not at a newline. One character replaces one
    // character, so positions in wrapped are also positions in text, which starts relies on.
    wrapped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(wrapped, font);
    QTextOption option;
    option.setWrapMode(mode == LineBreakMode::CharWrap ? QTextOption::WrapAnywhere
                                                       : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width has to be set before the next createLine, because it decides where this line
        // ends and so where the next one begins.
        line.setLineWidth(width);
        lines.append(line);
    }
    layout.endLayout();
    const int count = maxLines > 0 ? std::min(int(lines.size()), maxLines) : int(lines.size());
    for (int i = 0; i < count; ++i) {
        QString part = wrapped.mid(lines[i].textStart(), lines[i].textLength());
        part.remove(QChar::LineSeparator);
        if (i == count - 1 && count < lines.size()) {
            // The last line allowed is rebuilt from everything that remains, not just from its own
            // wrapped part, so that the elision has text running past the width. All three
            // truncating modes put the ellipsis at the end here; the wrapping modes keep the part
            // as it was broken.
            const QString rest = wrapped.mid(lines[i].textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
            if (mode == LineBreakMode::TruncateTail || mode == LineBreakMode::TruncateMiddle ||
                mode == LineBreakMode::TruncateHead)
                part = fm.elidedText(rest, Qt::ElideRight, width);
        }
        out.lines.append(part);
        out.starts.append(lines[i].textStart());
        out.widths.append(fm.horizontalAdvance(part));
        // Spaces left at the end of a wrapped line do not count towards the width of the block.
        out.width = std::max(out.width, fm.horizontalAdvance(part.trimmed()));
    }
    return out;
}

}  // namespace

// Both lists follow the order of the slot's layout.lines. The type is complete only in this source
// file, which keeps the glyph types out of the header.
struct Label::ShapedLines {
    QList<QList<QGlyphRun>> runs;  // per line, one run per font the line needs
    QList<double> ascents;         // where each line's runs put the baseline
};

Label::Label(const QRectF& frame, View* superview) : View(frame, superview)
{
    m_font = Font::systemFont(17);
    setUserInteractionEnabled(false);
    setContentMode(ContentMode::Redraw);
}

// Defined here because the slots hold a unique_ptr to ShapedLines, which can be destroyed only
// where that type is complete.
Label::~Label() = default;

void Label::setText(const QString& text)
{
    // The same text is still a change while attributes are set, since this call also removes them.
    if (m_text == text && m_attributes.isEmpty())
        return;
    m_text = text;
    m_attributes.clear();
    invalidateTextLayout();
    update();
}

void Label::setFont(const QFont& font)
{
    if (font == m_font)
        return;
    // No invalidation is needed: cachedLayout compares the font of the slot and lays out again by
    // itself. The line count in setNumberOfLines works the same way.
    m_font = font;
    update();
}

void Label::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

void Label::setHighlightedTextColor(const QColor& color)
{
    m_highlightedTextColor = color;
    update();
}

void Label::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

void Label::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void Label::setTextAlignment(TextAlignment alignment)
{
    m_alignment = alignment;
    update();
}

void Label::setNumberOfLines(int lines)
{
    if (std::max(0, lines) == m_lines)
        return;
    // Negative counts become 0, which means any number of lines.
    m_lines = std::max(0, lines);
    update();
}

void Label::setLineBreakMode(LineBreakMode mode)
{
    if (mode == m_lineBreak)
        return;
    m_lineBreak = mode;
    // The break mode is not among the values a slot compares, so without this the old lines would
    // be reused. The same holds for the line spacing.
    invalidateTextLayout();
    update();
}

void Label::setAdjustsFontSizeToFitWidth(bool on)
{
    m_adjustsFont = on;
    update();
}

void Label::setShadowColor(const QColor& color)
{
    m_shadowColor = color;
    update();
}

void Label::setShadowOffset(const QSizeF& offset)
{
    m_shadowOffset = offset;
    update();
}

void Label::setLineSpacing(double spacing)
{
    if (spacing == m_lineSpacing)
        return;
    m_lineSpacing = spacing;
    invalidateTextLayout();
    update();
}

void Label::setAttributedText(const QString& text, const QList<TextAttributeRange>& attributes)
{
    m_text = text;
    m_attributes = attributes;
    invalidateTextLayout();
    update();
}

void Label::invalidateTextLayout()
{
    // Only the flags are cleared; the old lines and glyph runs stay in the slot until cachedLayout
    // replaces them. A slot must therefore pass through cachedLayout before shapedLines reads it.
    m_drawLayout.valid = false;
    m_measureLayout.valid = false;
}

const Label::TextLayout& Label::cachedLayout(LayoutSlot& slot, const QFont& font, double width, int lines) const
{
    // The returned reference points into the slot, so a later miss on the same slot changes what
    // the caller sees through it.
    if (slot.valid && slot.width == width && slot.lines == lines && slot.font == font)
        return slot.layout;
    ++slot.shapings;
    LaidOut laid = layoutLines(m_text, font, width, lines, m_lineBreak, m_lineSpacing);
    slot.layout.lines = std::move(laid.lines);
    slot.layout.starts = std::move(laid.starts);
    slot.layout.widths = std::move(laid.widths);
    slot.layout.lineHeight = laid.lineHeight;
    slot.layout.ascent = laid.ascent;
    slot.layout.width = laid.width;
    // The glyph runs belong to the previous lines; kept, they would be drawn in place of the new
    // ones.
    slot.shaped.reset();
    slot.valid = true;
    slot.width = width;
    slot.lines = lines;
    slot.font = font;
    return slot.layout;
}

const Label::ShapedLines& Label::shapedLines(LayoutSlot& slot)
{
    if (slot.shaped)
        return *slot.shaped;
    ++slot.shapings;
    auto shaped = std::make_unique<ShapedLines>();
    for (const QString& line : slot.layout.lines) {
        QTextLayout layout(line, slot.font);
        layout.beginLayout();
        const QTextLine laid = layout.createLine();
        // No line width was set, so ending the layout puts the whole string on this one line
        // instead of wrapping it again. Its ascent is read only after that.
        layout.endLayout();
        shaped->runs.append(layout.glyphRuns());
        shaped->ascents.append(laid.isValid() ? laid.ascent() : 0);
    }
    slot.shaped = std::move(shaped);
    return *slot.shaped;
}

QRectF Label::textRectForBounds(const QRectF& bounds, int numberOfLines) const
{
    const TextLayout& laid = cachedLayout(m_measureLayout, m_font, bounds.width(), numberOfLines);
    // Three lines of height 20, of which 4 is spacing, take 3 * 20 - 4 = 56.
    const double h = laid.lines.size() * laid.lineHeight - (laid.lines.isEmpty() ? 0 : m_lineSpacing);
    return QRectF(bounds.x(), bounds.y(), std::min(bounds.width(), laid.width), std::min(bounds.height(), h));
}

QSizeF Label::sizeThatFits(const QSizeF& size) const
{
    if (m_text.isEmpty())
        return QSizeF(0, 0);
    double width = size.width() > 0 ? size.width() : 0;
    // A single line reports its full natural width whatever width is offered. With more lines a
    // preferred width takes precedence over the offered one.
    if (m_lines == 1)
        width = 0;
    else if (m_preferredWidth > 0)
        width = m_preferredWidth;
    const TextLayout& laid = cachedLayout(m_measureLayout, m_font, width, m_lines);
    double h = laid.lines.size() * laid.lineHeight - (laid.lines.isEmpty() ? 0 : m_lineSpacing);
    double w = laid.width;
    if (m_lines == 0 && size.height() > 0 && width <= 0)
        h = std::min(h, size.height());
    // Rounded up so that a label given this size has room for its text: 83.2 becomes 84.
    return QSizeF(std::ceil(w), std::ceil(h));
}

QSizeF Label::intrinsicContentSize() const
{
    return sizeThatFits(QSizeF(m_preferredWidth, 0));
}

void Label::drawRect(QPainter* painter, const QRectF& rect)
{
    // As on the phone, text that does not fit is cut at the bounds: drawn past them, it
    // would stay on screen where the window never repaints it.
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    drawTextInRect(painter, rect);
    painter->restore();
}

// The width of a line drawn run by run, each character in the font of its range, so
// that a centred or right-aligned line with smaller runs sits where it should.
static double attributedWidth(const QString& line, int start, const QFont& font,
                              const QList<TextAttributeRange>& attributes)
{
    double width = 0;
    for (int c = 0; c < line.size(); ++c) {
        // When ranges overlap, the last one with a font wins. drawTextInRect chooses fonts and
        // advances in the same way, and the two must stay alike or aligned lines would be drawn
        // off their place.
        QFont f = font;
        for (const TextAttributeRange& a : attributes)
            if (start + c >= a.start && start + c < a.start + a.length && a.fontSet)
                f = a.font;
        width += QFontMetricsF(f).horizontalAdvance(line.mid(c, 1));
    }
    return width;
}

void Label::drawTextInRect(QPainter* painter, const QRectF& rect)
{
    if (m_text.isEmpty())
        return;
    QFont font = m_font;
    if (m_adjustsFont && m_lines == 1) {
        // The natural width is the unwrapped single line: the measuring slot keeps it.
        const double natural = cachedLayout(m_measureLayout, m_font, 0, 1).width;
        if (natural > rect.width() && natural > 0) {
            // A natural width of 200 in a rect of 150 gives 0.75, so a size of 17 becomes 12.75
            // and is floored to 12. If the minimum scale stops the shrinking early, the layout
            // below still applies the break mode to the line.
            double factor = rect.width() / natural;
            if (m_minimumScale > 0)
                factor = std::max(factor, m_minimumScale);
            font.setPixelSize(std::max(1, int(std::floor(Font::pointSize(font) * factor))));
        }
    }
    const TextLayout& laid = cachedLayout(m_drawLayout, font, rect.width(), m_lines);
    const double blockHeight = laid.lines.size() * laid.lineHeight - m_lineSpacing;
    // Lines that do not fit the height are dropped, as on the phone.
    int shown = int(laid.lines.size());
    // With three lines of 20, no spacing and a height of 50, 60 exceeds 50.5 and one line goes;
    // the remaining 40 start 5 below the top. The first line stays even when it is too tall.
    while (shown > 1 && shown * laid.lineHeight - m_lineSpacing > rect.height() + 0.5)
        --shown;
    const double shownHeight = std::min(blockHeight, shown * laid.lineHeight - m_lineSpacing);
    double y = rect.y() + (rect.height() - shownHeight) / 2;
    QColor color = m_highlighted && m_highlightedTextColor.isValid() ? m_highlightedTextColor : m_textColor;
    if (!m_enabled)
        color.setAlphaF(color.alphaF() * 0.45f);
    painter->save();
    // The painter's opacity sends every glyph through Qt 6.4.2's slow span path (tens
    // of times the cost of a glyph); a solid pen carrying that opacity draws the same.
    // Listed in docs/ARCHITECTURE.md ("What the code knows of Qt").
    const double opacity = painter->opacity();
    // From here on the opacity is carried by the pen colours alone, so each setPen has to go
    // through faded.
    painter->setOpacity(1.0);
    const auto faded = [opacity](QColor c) {
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    };
    painter->setFont(font);
    // Uses the slot that cachedLayout filled just above, so the runs match laid line for line.
    const ShapedLines* shaped = m_attributes.isEmpty() ? &shapedLines(m_drawLayout) : nullptr;
    const auto drawLine = [painter, shaped](int i, const QPointF& baselineStart) {
        // Glyph runs are positioned from the top of their layout, not from the baseline: for a
        // baseline at 30 and an ascent of 12 the origin is at 18.
        const QPointF origin = baselineStart - QPointF(0, shaped->ascents.value(i));
        for (const QGlyphRun& run : shaped->runs.value(i))
            painter->drawGlyphRun(origin, run);
    };
    for (int i = 0; i < shown; ++i) {
        const QString& line = laid.lines[i];
        double w = laid.widths[i];
        if (!m_attributes.isEmpty())
            w = attributedWidth(line, laid.starts.value(i), font, m_attributes);
        double x = rect.x();
        if (m_alignment == TextAlignment::Center)
            x += (rect.width() - w) / 2;
        else if (m_alignment == TextAlignment::Right)
            x += rect.width() - w;
        const double baseline = y + laid.ascent;
        // The shadow is painted before its line so that the text covers it.
        if (m_shadowColor.isValid() && m_shadowColor.alpha() > 0) {
            painter->setPen(faded(m_shadowColor));
            const QPointF at(x + m_shadowOffset.width(), baseline + m_shadowOffset.height());
            if (shaped)
                drawLine(i, at);
            else
                painter->drawText(at, line);
        }
        if (shaped) {
            painter->setPen(faded(color));
            drawLine(i, QPointF(x, baseline));
        } else {
            // Draw run by run so that each range keeps its font and colour.
            const int start = laid.starts.value(i);
            double cx = x;
            for (int c = 0; c < line.size(); ++c) {
                const int index = start + c;
                QFont f = font;
                QColor col = color;
                bool underline = false;
                // Later ranges override the font and colour of earlier ones, while an underline
                // from any covering range stays.
                for (const TextAttributeRange& a : m_attributes) {
                    if (index >= a.start && index < a.start + a.length) {
                        if (a.fontSet)
                            f = a.font;
                        if (a.color.isValid())
                            col = a.color;
                        underline = underline || a.underline;
                    }
                }
                f.setUnderline(underline);
                painter->setFont(f);
                painter->setPen(faded(col));
                const QString ch = line.mid(c, 1);
                painter->drawText(QPointF(cx, baseline), ch);
                cx += QFontMetricsF(f).horizontalAdvance(ch);
            }
            // The next line's shadow is drawn with the painter's current font, which the loop has
            // left at that of the last character.
            painter->setFont(font);
        }
        y += laid.lineHeight;
    }
    painter->restore();
}

}  // namespace platform

#include "moc_Label.cpp"
