/*
 * Strips a catalogue poster of its own gestures and restyles it; a null poster is ignored.
 */
#include "album/KPAlbumPosterLook.h"

#include "common/KPPosterView.h"

#include "platform/ui/gestures/GestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

namespace KPAlbumPosterLook {

void fitForAlbumPage(KPPosterView* poster)
{
    if (!poster)
        return;
    // The list is fetched again on each pass, so no iterator runs over a list that is being
    // emptied.
    while (!poster->gestureRecognizers().isEmpty())
        poster->removeGestureRecognizer(poster->gestureRecognizers().first());
    poster->title()->setFont(platform::Font::systemFont(11));
    poster->setBackgroundColor(QColor());
}

}  // namespace KPAlbumPosterLook
