#pragma once
// Swapping the one view a view keeps in a slot of its own (background, accessory, side
// or header views): what leaves and what joins. Main thread only.

#include <QPointer>

#include <functional>

namespace platform {

class View;

// Puts view into slot, a subview slot of owner. The view held before leaves owner's
// subviews (when it is one of them) and is then handed to dropOld, if given. The new
// view becomes owner's child when it has no parent; where it goes among the subviews
// is the caller's. Returns false, changing nothing, when slot holds view already.
bool swapSlotSubview(View* owner, QPointer<View>& slot, View* view,
                     const std::function<void(View* old)>& dropOld = {});

}  // namespace platform
