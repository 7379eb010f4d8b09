#include "shell/KPRouter.h"

namespace KPRouter {

void openVip(KPViewController*, int launchType)
{
    note(QStringLiteral("vip"), {{QStringLiteral("launchType"), launchType}});
}

void openCoins(KPViewController*)
{
    note(QStringLiteral("coins"));
}

}  // namespace KPRouter
