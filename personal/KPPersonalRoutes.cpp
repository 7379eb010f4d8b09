#include "shell/KPRouter.h"

namespace KPRouter {

void openProfile(KPViewController*, std::function<void()>)
{
    note(QStringLiteral("profile"));
}

void openMyFilms(KPViewController*)
{
    note(QStringLiteral("myFilms"));
}

}  // namespace KPRouter
