/*
 * Replaces the view held in a slot, taking the old one out before the new one is stored.
 */
#include "platform/ui/views/SlotSubview.h"

#include "platform/ui/views/View.h"

namespace platform {

bool swapSlotSubview(View* owner, QPointer<View>& slot, View* view, const std::function<void(View* old)>& dropOld)
{
    if (slot == view)
        return false;
    // An old view that now sits under another superview stays there, and dropOld is not called.
    if (slot && slot->superview() == owner) {
        View* old = slot;
        old->removeFromSuperview();
        if (dropOld)
            dropOld(old);
    }
    slot = view;
    if (view && !view->parent())
        view->setParent(owner);
    return true;
}

}  // namespace platform
