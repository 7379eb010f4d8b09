#include "shell/KPRouter.h"

namespace KPRouter {

void openLogin(KPViewController*, int loginType, const QString& url)
{
    note(QStringLiteral("login"), {{QStringLiteral("loginType"), loginType}, {QStringLiteral("url"), url}});
}

void openScanner(KPViewController*)
{
    note(QStringLiteral("scanner"));
}

void shareAlbum(KPViewController*, const KPAlbumModel&)
{
    note(QStringLiteral("share"), {{QStringLiteral("kind"), QStringLiteral("album")}});
}

void shareTopic(KPViewController*, const KPSpecialTopicDetailsModel&)
{
    note(QStringLiteral("share"), {{QStringLiteral("kind"), QStringLiteral("topic")}});
}

}  // namespace KPRouter
