/*
 * Deletes a released view in a later main-loop task, holding view and owner by weak pointers
 * because either may be destroyed before the task runs.
 */
#include "platform/ui/lists/ReuseQueue.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/views/View.h"

#include <QPointer>

namespace platform {

void releaseViewLater(View* view, QObject* owner)
{
    QPointer<View> guard(view);
    QPointer<QObject> ownerGuard(owner);
    Dispatch::mainAsync(nullptr, [guard, ownerGuard] {
        if (guard && !guard->superview() && (guard->parent() == nullptr || guard->parent() == ownerGuard.data()))
            delete guard.data();
    });
}

}  // namespace platform
