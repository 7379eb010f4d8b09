#pragma once
// What the poster cells of the album page's strips share: the placeholder picture and
// the filling of a poster with an album record. Main thread.

#include <QImage>
#include <QVariant>

class KPAlbumPosterView;

namespace KPAlbumPosterCells {

// The poster placeholder of every cell of the strips (null when the bundle lacks it).
[[nodiscard]] QImage placeholder();
// For a KPAlbumModel: its 240 x 330 picture, name (11 pt) and IMDb score line.
void showAlbum(KPAlbumPosterView* poster, const QVariant& item);

}  // namespace KPAlbumPosterCells
