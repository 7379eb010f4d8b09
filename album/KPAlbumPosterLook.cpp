#include "album/KPAlbumPosterLook.h"

#include "common/KPPosterView.h"

#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"

namespace KPAlbumPosterLook {

void fitForAlbumPage(KPPosterView* poster)
{
    if (!poster)
        return;
    while (!poster->gestureRecognizers().isEmpty())
        poster->removeGestureRecognizer(poster->gestureRecognizers().first());
    poster->title()->setFont(platform::Font::systemFont(11));
    poster->setBackgroundColor(QColor());
}

}  // namespace KPAlbumPosterLook
