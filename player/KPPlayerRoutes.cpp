#include "shell/KPRouter.h"

namespace KPRouter {

void playAlbum(KPViewController*, const QString& albumId)
{
    note(QStringLiteral("play"), {{QStringLiteral("album_id"), albumId}});
}

void playVideo(KPViewController*, const QString& videoId)
{
    note(QStringLiteral("play"), {{QStringLiteral("video_id"), videoId}});
}

void closePlayer(std::function<void()> completion)
{
    note(QStringLiteral("closePlayer"));
    if (completion)
        completion();
}

}  // namespace KPRouter
