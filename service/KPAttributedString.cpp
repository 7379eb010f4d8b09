/*
 * Records runs of colour and font size over a text and finds the value in force at an index by
 * searching from the newest run back.
 */
#include "service/KPAttributedString.h"

#include <algorithm>

KPAttributedString& KPAttributedString::stringByRange(int location, int length, const QColor& color, double fontSize)
{
    return addAttributes(location, length, color, fontSize);
}

KPAttributedString& KPAttributedString::addAttributes(int location, int length, std::optional<QColor> color,
                                                      std::optional<double> fontSize)
{
    const int begin = std::max(location, 0);
    // Summed in 64 bits so that a large location plus length cannot overflow int. In a text of 5
    // units, location -2 with length 4 gives [0, 2), and location 5 gives begin 5, end 5 and no
    // run.
    const int end = int(std::min<qint64>(qint64(location) + std::max(length, 0), text.size()));
    if (begin >= end)
        return *this;
    runs.append(Run{begin, end - begin, std::move(color), fontSize});
    return *this;
}

std::optional<QColor> KPAttributedString::colorAt(int index) const
{
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        // A run without a colour is passed over, so a later size-only run leaves an earlier colour
        // in force.
        if (it->color && index >= it->location && index < it->location + it->length)
            return it->color;
    }
    return std::nullopt;
}

std::optional<double> KPAttributedString::fontSizeAt(int index) const
{
    for (auto it = runs.crbegin(); it != runs.crend(); ++it) {
        if (it->fontSize && index >= it->location && index < it->location + it->length)
            return it->fontSize;
    }
    return std::nullopt;
}
