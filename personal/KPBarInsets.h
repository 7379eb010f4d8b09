#pragma once
// Keeps the first rows of a full-screen list of the personal pages out from under the
// translucent navigation bar, as the platform does for a screen's first scroll view.
// Main thread.

#include "platform/ui/lists/ScrollView.h"

namespace KPBarInsets {

// Status bar and navigation bar together.
inline constexpr double kBarBottom = 64;

inline void placeBelowBar(platform::ScrollView* list)
{
    list->setContentInset(platform::EdgeInsets(kBarBottom, 0, 0, 0));
    list->setScrollIndicatorInsets(platform::EdgeInsets(kBarBottom, 0, 0, 0));
    list->setContentOffset(QPointF(0, -kBarBottom));
}

}  // namespace KPBarInsets
