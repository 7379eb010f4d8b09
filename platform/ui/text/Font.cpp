/*
 * Builds the toolkit's fonts and measures text with them. The named constructors share one
 * builder, so their fonts get a whole pixel size, no hinting and, unless a named family is
 * installed, the system family. Both measurements count height in whole line spacings, so wrapped
 * and unwrapped sizes agree line for line.
 */
#include "platform/ui/text/Font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <cmath>

namespace platform {

namespace {
const char* const kCjkFamily = "WenQuanYi Micro Hei";

QFont make(double size, QFont::Weight weight, bool italic)
{
    // Qt takes whole pixel sizes above zero, so 16.5 becomes 17 and 0.2 is raised to 1.
    QFont f(Font::systemFamily());
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(weight);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
}  // namespace

QString Font::systemFamily()
{
    // Resolved once, on the first call, and kept for the life of the process; a font installed
    // later is not noticed.
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        if (families.contains(QString::fromLatin1(kCjkFamily)))
            return QString::fromLatin1(kCjkFamily);
        for (const QString& f : QFontDatabase::families(QFontDatabase::SimplifiedChinese))
            if (!f.isEmpty())
                return f;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont Font::systemFont(double size)
{
    return make(size, QFont::Normal, false);
}

QFont Font::boldSystemFont(double size)
{
    return make(size, QFont::Bold, false);
}

QFont Font::italicSystemFont(double size)
{
    return make(size, QFont::Normal, true);
}

QFont Font::font(const QString& family, double size)
{
    QFont f = make(size, QFont::Normal, false);
    if (QFontDatabase::families().contains(family))
        f.setFamily(family);
    return f;
}

double Font::pointSize(const QFont& font)
{
    // pixelSize() is -1 for a font that was sized in points, so such a font falls through to its
    // point size.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF();
}

double Font::lineHeight(const QFont& font)
{
    return QFontMetricsF(font).lineSpacing();
}

double Font::ascender(const QFont& font)
{
    return QFontMetricsF(font).ascent();
}

double Font::descender(const QFont& font)
{
    return -QFontMetricsF(font).descent();
}

QSizeF Font::sizeOfText(const QString& text, const QFont& font)
{
    const QFontMetricsF fm(font);
    const QStringList lines = text.split(QLatin1Char('\n'));
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    // Splitting empty text still gives one empty line, hence the explicit 0. "a\n" counts as two
    // lines.
    return QSizeF(w, text.isEmpty() ? 0 : fm.lineSpacing() * lines.size());
}

QSizeF Font::sizeOfText(const QString& text, const QFont& font, double width, double maxHeight)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    // No usable width means no wrapping, and maxHeight is then ignored.
    if (width <= 0)
        return sizeOfText(text, font);
    const QFontMetricsF fm(font);
    QString wrapped = text;
    // QTextLayout starts a new line at a line separator but not at '\n'.
    wrapped.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(wrapped, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double height = 0;
    double used = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // A line that would not fit whole is left out: with a spacing of 20 and maxHeight 50 the
        // result is 40 high. The 0.01 absorbs floating-point error when the height is an exact
        // multiple.
        if (maxHeight > 0 && height + fm.lineSpacing() > maxHeight + 0.01)
            break;
        height += fm.lineSpacing();
        used = std::max(used, line.naturalTextWidth());
    }
    layout.endLayout();
    return QSizeF(std::min(used, width), height);
}

}  // namespace platform
