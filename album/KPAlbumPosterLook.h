#pragma once
// What the album page changes on the catalogue's posters in its strips: the poster's
// own tap goes (the strip reports the tap), the title is 11 points, the ground clear.
// Main thread.

class KPPosterView;

namespace KPAlbumPosterLook {

void fitForAlbumPage(KPPosterView* poster);

}  // namespace KPAlbumPosterLook
