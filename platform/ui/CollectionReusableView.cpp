/*
 * Passes frame and superview straight to View; construction adds nothing else.
 */
#include "platform/ui/CollectionReusableView.h"

namespace platform {

CollectionReusableView::CollectionReusableView(const QRectF& frame, View* superview) : View(frame, superview) {}

}  // namespace platform
