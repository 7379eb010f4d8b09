/*
 * Entry points that open the player for an album, a video or a play record, and one that closes
 * it. Each passes a note of the request on first, then hands over to the player's view controller.
 */
#include "ui/KPRouter.h"

#include "common/KPVideoPlayModel.h"
#include "player/KPVideoPlayerViewController.h"

namespace KPRouter {

void playAlbum(KPViewController* from, const QString& albumId)
{
    note(QStringLiteral("play"), {{QStringLiteral("album_id"), albumId}});
    KPVideoPlayerViewController::presentPlayerViewController_aid(from, albumId);
}

void playVideo(KPViewController* from, const QString& videoId)
{
    note(QStringLiteral("play"), {{QStringLiteral("video_id"), videoId}});
    KPVideoPlayerViewController::presentPlayerViewController_video(from, videoId);
}

void playRecord(KPViewController* from, const KPVideoPlayModel& record, std::function<void(bool granted)> granted)
{
    note(QStringLiteral("play"), {{QStringLiteral("album_id"), record.aid}, {QStringLiteral("video_id"), record.vid}});
    KPVideoPlayerViewController::presentPlayerViewController(from, record, std::move(granted));
}

// A visible player takes over the completion; with none on view it runs at once, and an empty one
// is skipped.
void closePlayer(std::function<void()> completion)
{
    note(QStringLiteral("closePlayer"));
    if (KPVideoPlayerViewController* player = KPVideoPlayerViewController::visiblePlayer())
        player->setPushNotifationBlock(std::move(completion));
    else if (completion)
        completion();
}

}  // namespace KPRouter
