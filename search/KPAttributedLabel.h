#pragma once
// Puts a text with runs of colour and size (the score texts) into a label. Main thread.

#include "service/KPAttributedString.h"

namespace platform {
class Label;
}

namespace kpattributed {

// The runs' sizes are system fonts; text outside every run keeps the label's look.
void setText(platform::Label* label, const KPAttributedString& text);

}  // namespace kpattributed
