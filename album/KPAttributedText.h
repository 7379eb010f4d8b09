#pragma once
// The height of wrapped text as the labels lay it out, for the sections that size
// themselves to their texts. Main thread.

#include <QFont>
#include <QString>

namespace KPAttributedText {

// The height text takes in font when wrapped by words within width, with lineSpacing
// points between its lines; unlimited lines. 0 for the empty text.
[[nodiscard]] double boundingHeight(const QString& text, const QFont& font, double lineSpacing, double width);

}  // namespace KPAttributedText
