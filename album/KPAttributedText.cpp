/*
 * Measures wrapped text by laying it out in a throwaway label, so font, spacing and width must
 * match those of the label that shows it.
 */
#include "album/KPAttributedText.h"

#include "platform/ui/views/Label.h"

namespace KPAttributedText {

double boundingHeight(const QString& text, const QFont& font, double lineSpacing, double width)
{
    platform::Label measure;
    measure.setFont(font);
    measure.setNumberOfLines(0);
    measure.setLineBreakMode(platform::LineBreakMode::WordWrap);
    measure.setLineSpacing(lineSpacing);
    measure.setText(text);
    return measure.sizeThatFits(QSizeF(width, 0)).height();
}

}  // namespace KPAttributedText
