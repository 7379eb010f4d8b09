#pragma once
// Puts a KPAttributedString (the score and price texts of the service layer) on a
// label: each run becomes a range of the label with the system font of its size and
// its colour; and the height of wrapped text as the labels lay it out. Main thread.

#include "service/KPAttributedString.h"

#include <QFont>
#include <QString>

namespace platform {
class Label;
}  // namespace platform

namespace KPAttributedText {

void apply(platform::Label* label, const KPAttributedString& text);

// The height text takes in font when wrapped by words within width, with lineSpacing
// points between its lines; unlimited lines. 0 for the empty text.
[[nodiscard]] double boundingHeight(const QString& text, const QFont& font, double lineSpacing, double width);

}  // namespace KPAttributedText
