// The push-registration API: one JSON POST of the device record, kept in memory
// per device token.

#include "Router.h"

#include <QJsonObject>

#include <map>

namespace {

using standin::Call;
using standin::Root;

std::map<QString, QJsonObject>& devices()
{
    static std::map<QString, QJsonObject> table;
    return table;
}

}  // namespace

STANDIN_AREA(push)
{
    router.onReset([] { devices().clear(); });
    router.add("POST", Root::Push, "devices/?", [](Call& call) {
        const QJsonValue body = standin::jsonBodyOf(call.req);
        const QString token = body.toObject().value(QStringLiteral("deviceToken")).toString();
        if (!body.isObject() || token.isEmpty()) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("deviceToken missing"), QJsonObject());
            return;
        }
        devices()[token] = body.toObject();
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
    });
    // The registration stored for a token, for tests.
    router.add("GET", Root::Push, "devices/([0-9A-Za-z]+)/?", [](Call& call) {
        const auto it = devices().find(QString::fromStdString(call.match[1].str()));
        if (it == devices().end()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("unknown device"), QJsonObject(), 404);
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(), it->second);
    });
}
