#include "ui/KPRouter.h"

#include "personal/KPMyMoviesViewController.h"
#include "personal/KPProfileViewController.h"
#include "service/KPAFDataSource.h"
#include "ui/KPViewController.h"

#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/views/Button.h"

namespace KPRouter {

namespace {

void push(KPViewController* from, KPViewController* page)
{
    if (from && from->navigationController())
        from->navigationController()->pushViewController(page, true);
    else
        page->deleteLater();
}

}  // namespace

void openProfile(KPViewController* from, std::function<void()> pushBlock)
{
    note(QStringLiteral("profile"));
    auto* page = new KPProfileViewController();
    page->setPushBlock(std::move(pushBlock));
    push(from, page);
}

void openMyFilms(KPViewController* from)
{
    note(QStringLiteral("myFilms"));
    auto* page = new KPMyMoviesViewController();
    page->setTitle(QStringLiteral("我的片单"));
    push(from, page);
}

}  // namespace KPRouter
