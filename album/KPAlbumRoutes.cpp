/*
 * Opens the album page from a full record or from an id alone: both routes note the visit with the
 * album's id, build the page and hand it to push().
 */
#include "ui/KPRouter.h"

#include "album/KPAlbumViewController.h"
#include "common/KPAlbumModel.h"
#include "ui/KPViewController.h"

#include "platform/ui/controllers/NavigationController.h"

namespace KPRouter {

namespace {

// Takes over the page: it goes to the navigation controller, or is deleted when there is no source
// page or no navigation controller, so it cannot leak.
void push(KPViewController* from, KPAlbumViewController* page)
{
    platform::NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation) {
        delete page;
        return;
    }
    navigation->pushViewController(page, true);
}

}  // namespace

void openAlbum(KPViewController* from, const KPAlbumModel& album)
{
    note(QStringLiteral("album"), {{QStringLiteral("album_id"), album.album_id}});
    push(from, new KPAlbumViewController(album));
}

void openAlbumId(KPViewController* from, const QString& albumId)
{
    note(QStringLiteral("album"), {{QStringLiteral("album_id"), albumId}});
    push(from, new KPAlbumViewController(albumId));
}

}  // namespace KPRouter
