/*
 * Constructs the reusable view as a View with the given frame and superview.
 */
#include "platform/ui/lists/CollectionReusableView.h"

namespace platform {

CollectionReusableView::CollectionReusableView(const QRectF& frame, View* superview) : View(frame, superview) {}

}  // namespace platform

#include "moc_CollectionReusableView.cpp"
