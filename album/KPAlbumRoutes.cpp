#include "shell/KPRouter.h"

#include "album/KPAlbumModel.h"

namespace KPRouter {

void openAlbum(KPViewController*, const KPAlbumModel& album)
{
    note(QStringLiteral("album"), {{QStringLiteral("album_id"), album.album_id}});
}

void openAlbumId(KPViewController*, const QString& albumId)
{
    note(QStringLiteral("album"), {{QStringLiteral("album_id"), albumId}});
}

}  // namespace KPRouter
