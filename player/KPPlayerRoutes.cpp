#include "shell/KPRouter.h"

#include "player/KPVideoPlayModel.h"

namespace KPRouter {

void playAlbum(KPViewController*, const QString& albumId)
{
    note(QStringLiteral("play"), {{QStringLiteral("album_id"), albumId}});
}

void playVideo(KPViewController*, const QString& videoId)
{
    note(QStringLiteral("play"), {{QStringLiteral("video_id"), videoId}});
}

void playRecord(KPViewController*, const KPVideoPlayModel& video, std::function<void(bool)>)
{
    note(QStringLiteral("play"), {{QStringLiteral("album_id"), video.aid}, {QStringLiteral("video_id"), video.vid}});
}

void closePlayer(std::function<void()> completion)
{
    note(QStringLiteral("closePlayer"));
    if (completion)
        completion();
}

}  // namespace KPRouter
