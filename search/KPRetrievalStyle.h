#pragma once
// The colours and fonts the filter page's views share.

#include "platform/ui/text/Font.h"

#include <QColor>

namespace retrievalstyle {

inline const QColor kDarkBackground(34, 34, 34);
inline const QColor kGreyText(203, 203, 203);
inline const QColor kGold(195, 160, 96);
inline const QColor kListBackground(17, 17, 17);
inline QColor posterBorder()
{
    return QColor::fromRgbF(0.22f, 0.22f, 0.22f);
}
// Value and summary texts.
inline QFont labelFont()
{
    return platform::Font::boldSystemFont(14);
}
// The width a value's text takes in the label font, on one line.
inline double textWidth(const QString& text)
{
    return platform::Font::sizeOfText(text, labelFont(), 2000, 50).width();
}

}  // namespace retrievalstyle
