/*
 * Turns each run of a KPAttributedString into one attribute range and gives the label the whole
 * text and all ranges in a single call.
 */
#include "search/KPAttributedLabel.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

namespace kpattributed {

void setText(platform::Label* label, const KPAttributedString& text)
{
    QList<platform::TextAttributeRange> ranges;
    for (const KPAttributedString::Run& run : text.runs) {
        platform::TextAttributeRange range;
        range.start = run.location;
        range.length = run.length;
        if (run.fontSize) {
            range.font = platform::Font::systemFont(*run.fontSize);
            // Raised only together with a font, so a run without a size leaves both untouched.
            range.fontSet = true;
        }
        if (run.color)
            range.color = *run.color;
        ranges.append(range);
    }
    label->setAttributedText(text.text, ranges);
}

}  // namespace kpattributed
