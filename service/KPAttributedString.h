#pragma once
// A text with runs of colour and font size, the value the score and price helpers
// hand to labels. A run's font is the system font of its size. A value; any thread.

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

struct KPAttributedString {
    struct Run {
        int location = 0;  // in UTF-16 code units
        int length = 0;
        std::optional<QColor> color;
        std::optional<double> fontSize;  // points, system font

        bool operator==(const Run&) const = default;
    };

    KPAttributedString() = default;
    explicit KPAttributedString(const QString& text) : text(text) {}

    QString text;
    QList<Run> runs;  // later runs win where they overlap

    // Sets the colour and the system font of size over [location, location + length),
    // clipped to the text; a range wholly outside it changes nothing.
    KPAttributedString& stringByRange(int location, int length, const QColor& color, double fontSize);
    // Adds a run with only a colour or only a size (the same clipping).
    KPAttributedString& addAttributes(int location, int length, std::optional<QColor> color,
                                      std::optional<double> fontSize);

    // The colour and size in force at a UTF-16 index (the last run covering it).
    [[nodiscard]] std::optional<QColor> colorAt(int index) const;
    [[nodiscard]] std::optional<double> fontSizeAt(int index) const;

    bool operator==(const KPAttributedString&) const = default;
};
