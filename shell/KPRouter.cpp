/*
 * Keeps requested routes in one process-wide list, in call order; trace() returns that list
 * itself, not a copy.
 */
#include "shell/KPRouter.h"

namespace KPRouter {

namespace {
QList<Request>& requests()
{
    static QList<Request> list;
    return list;
}
}  // namespace

void note(const QString& route, const QVariantMap& args)
{
    requests().append({route, args});
}

const QList<Request>& trace()
{
    return requests();
}

void clearTrace()
{
    requests().clear();
}

}  // namespace KPRouter
