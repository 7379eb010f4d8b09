#include "ui/KPRouter.h"

#include "platform/foundation/Services.h"

namespace KPRouter {

namespace {
// The requests of this launch: a service of the container.
struct Trace {
    QList<Request> requests;
};

QList<Request>& requests()
{
    return platform::Services::get<Trace>().requests;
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
