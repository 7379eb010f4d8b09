/*
 * Makes the application's fonts from one CJK-capable family and measures text with them. The
 * family is chosen once, after fontconfig has been given its settings, either the ones built in
 * here or those the environment names. The font makers share make(), which fixes size rounding and
 * hinting, and the measuring functions work in line spacings, so heights from them agree with
 * lineHeight().
 */
#include "platform/ui/Font.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <mutex>

namespace platform {

namespace {
// The configuration text below spells this name out again in its own rules, so the two must be
// changed together.
const char* const kCjkFamily = "WenQuanYi Micro Hei";

// What the desktop's rules come to for our family: Qt reads antialiasing, hint style,
// LCD filter and autohinting from the match (every font we make turns hinting off),
// and the web engine also the synthetic bold and slant and the generic families.
const char kFontConfiguration[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <match target="pattern">
    <edit name="antialias" mode="append"><bool>true</bool></edit>
    <edit name="hintstyle" mode="append"><const>hintslight</const></edit>
    <edit name="lcdfilter" mode="append"><const>lcddefault</const></edit>
  </match>
  <match target="font">
    <test name="family"><string>WenQuanYi Micro Hei</string></test>
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font">
    <test name="slant"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times>
        <name>matrix</name>
        <matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix>
      </times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias><family>WenQuanYi Micro Hei</family><default><family>sans-serif</family></default></alias>
  <match>
    <test name="lang"><string>zh</string></test>
    <test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend"><string>WenQuanYi Micro Hei</string></edit>
  </match>
  <match>
    <test name="lang"><string>zh</string></test>
    <test name="family"><string>monospace</string></test>
    <edit name="family" mode="prepend"><string>WenQuanYi Micro Hei Mono</string></edit>
  </match>
  <alias>
    <family>sans-serif</family>
    <prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer>
  </alias>
  <alias>
    <family>serif</family>
    <prefer><family>DejaVu Serif</family><family>WenQuanYi Micro Hei</family></prefer>
  </alias>
  <alias>
    <family>monospace</family>
    <prefer><family>DejaVu Sans Mono</family><family>WenQuanYi Micro Hei Mono</family></prefer>
  </alias>
</fontconfig>
)";

// Shared by all callers of loadFontConfiguration: the first does the work, and others arriving
// meanwhile wait until it is done.
std::once_flag g_configurationOnce;

// Builds a configuration from the text above and makes it the current one. The steps stop at the
// first failure, so a configuration that did not parse or whose fonts could not be listed never
// becomes current, and false lets the caller fall back to the system's.
bool useOwnConfiguration()
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return false;
    const bool loaded =
        FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontConfiguration), FcFalse)
        && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    // Since 2.13.1 the current configuration holds a reference of its own.
    if (!loaded || FcGetVersion() >= 21301)
        FcConfigDestroy(config);
    return loaded;
}

QFont make(double size, QFont::Weight weight, bool italic)
{
    QFont f(Font::systemFamily());
    // Pixel sizes are whole: 13.4 becomes 13 and 13.5 becomes 14. Anything that rounds below 1 is
    // raised to 1, since Qt refuses a pixel size of zero or less.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(weight);
    f.setItalic(italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}
}  // namespace

QString Font::systemFamily()
{
    // Worked out at the first call and then fixed for the life of the process, so a font installed
    // later does not change it. The order is the preferred family, then the first named family
    // that supports Simplified Chinese, then the desktop's general font.
    static const QString family = [] {
        // Must come before the font database is asked, because Qt on fontconfig fills it from the
        // configuration that is current at that time.
        loadFontConfiguration();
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

void Font::loadFontConfiguration()
{
    std::call_once(g_configurationOnce, [] {
        // A configuration file named in the environment wins over the built-in settings; FcInit
        // then loads it in the usual way.
        if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
            FcInit();
        else if (!useOwnConfiguration() && FcInit())
            qWarning("fonts: the client's font settings could not be used; the system's are");
    });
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
    // Made with the system family first, so an unknown family still gives a usable font of the
    // right size. The comparison is case-sensitive: "dejavu sans" does not find "DejaVu Sans".
    QFont f = make(size, QFont::Normal, false);
    if (QFontDatabase::families().contains(family))
        f.setFamily(family);
    return f;
}

double Font::pointSize(const QFont& font)
{
    // Fonts made here are sized in pixels, and the rounded size comes back: systemFont(13.4) gives
    // 13. A font sized in points has a pixel size of -1 and reports its point size instead.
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
    // Negative, as a distance below the baseline: a descent of 4 gives -4, and ascender minus
    // descender is the full glyph height.
    return -QFontMetricsF(font).descent();
}

QSizeF Font::sizeOfText(const QString& text, const QFont& font)
{
    const QFontMetricsF fm(font);
    // Lines break at newlines alone here. A trailing newline counts as a further empty line, so
    // "a\n" is two line spacings high.
    const QStringList lines = text.split(QLatin1Char('\n'));
    double w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    // Splitting an empty text still gives one empty line, so without the test it would be one line
    // high.
    return QSizeF(w, text.isEmpty() ? 0 : fm.lineSpacing() * lines.size());
}

QSizeF Font::sizeOfText(const QString& text, const QFont& font, double width, double maxHeight)
{
    if (text.isEmpty())
        return QSizeF(0, 0);
    // No width means no wrapping, and maxHeight is then not applied either.
    if (width <= 0)
        return sizeOfText(text, font);
    const QFontMetricsF fm(font);
    QString wrapped = text;
    // QTextLayout does not end a line at a newline character, but does at a line separator.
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
        // Stops before the line that would not fit, so the height is a whole number of lines: with
        // a spacing of 20 and a maxHeight of 50, two lines fit and the height is 40. The 0.01
        // keeps rounding from dropping a line that fits exactly. A maxHeight below one line gives
        // a zero size; zero or less means no limit.
        if (maxHeight > 0 && height + fm.lineSpacing() > maxHeight + 0.01)
            break;
        height += fm.lineSpacing();
        used = std::max(used, line.naturalTextWidth());
    }
    layout.endLayout();
    // Text that stays narrower than width reports its own widest line; the cap keeps the result
    // from exceeding the width asked for.
    return QSizeF(std::min(used, width), height);
}

}  // namespace platform
