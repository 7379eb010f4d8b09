#include "album/KPAttributedText.h"

#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

namespace KPAttributedText {

void apply(platform::Label* label, const KPAttributedString& text)
{
    if (!label)
        return;
    QList<platform::TextAttributeRange> ranges;
    ranges.reserve(text.runs.size());
    for (const KPAttributedString::Run& run : text.runs) {
        platform::TextAttributeRange range;
        range.start = run.location;
        range.length = run.length;
        if (run.fontSize) {
            range.font = platform::Font::systemFont(*run.fontSize);
            range.fontSet = true;
        }
        if (run.color)
            range.color = *run.color;
        ranges.append(range);
    }
    label->setAttributedText(text.text, ranges);
}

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
