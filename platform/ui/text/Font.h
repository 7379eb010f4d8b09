#pragma once
// The system font of a size. Sizes are in points (one point is one scene unit); the
// CJK family "WenQuanYi Micro Hei" is used when installed, so Chinese text measures
// and draws alike everywhere. A phone rounds nothing; Qt 6.4 keeps pixel sizes whole,
// so a fractional size is rounded to the nearest point (listed in docs/ARCHITECTURE.md,
// "What the code knows of Qt"). Fonts are found and drawn as the
// desktop's own font configuration says, as in any desktop application.

#include <QFont>
#include <QSizeF>
#include <QString>

namespace platform {

class Font final {
public:
    [[nodiscard]] static QFont systemFont(double size);
    [[nodiscard]] static QFont boldSystemFont(double size);
    [[nodiscard]] static QFont italicSystemFont(double size);
    // A named family at a size (falls back to the system family when absent).
    [[nodiscard]] static QFont font(const QString& family, double size);
    [[nodiscard]] static QString systemFamily();

    // The size given when the font was made, in points.
    [[nodiscard]] static double pointSize(const QFont& font);
    // Ascent plus descent plus leading, in points.
    [[nodiscard]] static double lineHeight(const QFont& font);
    [[nodiscard]] static double ascender(const QFont& font);
    // Negative, as the platform reports it.
    [[nodiscard]] static double descender(const QFont& font);

    // Size of text on one line.
    [[nodiscard]] static QSizeF sizeOfText(const QString& text, const QFont& font);
    // Size of text wrapped within a width (and cut at the height when given, > 0).
    [[nodiscard]] static QSizeF sizeOfText(const QString& text, const QFont& font, double width,
                                           double maxHeight = 0);
};

}  // namespace platform
