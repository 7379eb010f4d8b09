// Test control, under "/_control/": the recorded requests, held and replaced replies, the
// stand-in's clock and a reset of every area's state. Not recorded itself.

#include "Router.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
using standin::Call;
using standin::Root;

// A control request's JSON: its body, else its json parameter.
QJsonObject requestOf(const Call& call)
{
    QJsonObject request = standin::jsonBodyOf(call.req).toObject();
    if (request.isEmpty() && call.req.has_param("json"))
        request = QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
    return request;
}

// A control request's JSON and the path it names; without a path it is answered 400
// here and the path is empty.
std::pair<QJsonObject, std::string> pathRequest(Call& call)
{
    const QJsonObject request = requestOf(call);
    std::string path = request.value(QStringLiteral("path")).toString().toStdString();
    if (path.empty())
        standin::replyEnvelope(call.res, 400, QStringLiteral("path missing"), QJsonObject(), 400);
    return {request, path};
}
}  // namespace

STANDIN_AREA(control)
{
    // GET requests?path=/v3/x&method=GET: {"count": n, "requests": [...]}, oldest first.
    router.add(
        "GET", Root::Control, "requests/?",
        [&router](Call& call) {
            standin::replyJson(call.res,
                               router.requests(call.req.get_param_value("path"), call.req.get_param_value("method")));
        },
        true);
    router.add(
        "POST", Root::Control, "reset/?",
        [&router](Call& call) {
            router.reset();
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
        },
        true);
    // POST hold {"path": "/api/x", "before": ms, "after": ms, "times": n}: the next n
    // requests to that path wait before their handler runs and/or before their reply
    // leaves (see Router::hold), so tests order replies as a slow network would.
    router.add(
        "POST", Root::Control, "hold/?",
        [&router](Call& call) {
            const auto [request, path] = pathRequest(call);
            if (path.empty())
                return;
            router.hold(path, request.value(QStringLiteral("before")).toInt(), request.value(QStringLiteral("after")).toInt(),
                        request.value(QStringLiteral("times")).toInt(1));
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
        },
        true);
    // POST reply {"path": "/api/x", "times": n, "acted": bool, "drop": bool, "status": code,
    // "type": content type, "encoding": Content-Encoding, "body": text}: the next n requests
    // to that path get that reply in place of the service's (see Router::Replacement).
    router.add(
        "POST", Root::Control, "reply/?",
        [&router](Call& call) {
            const auto [request, path] = pathRequest(call);
            if (path.empty())
                return;
            standin::Router::Replacement replacement;
            replacement.acted = request.value(QStringLiteral("acted")).toBool();
            replacement.drop = request.value(QStringLiteral("drop")).toBool();
            replacement.status = request.value(QStringLiteral("status")).toInt(200);
            if (request.contains(QStringLiteral("type")))
                replacement.type = request.value(QStringLiteral("type")).toString().toStdString();
            replacement.encoding = request.value(QStringLiteral("encoding")).toString().toStdString();
            replacement.body = request.value(QStringLiteral("body")).toString().toStdString();
            replacement.times = request.value(QStringLiteral("times")).toInt(1);
            router.replaceReplies(path, replacement);
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
        },
        true);
    // POST clock {"advance": ms}: the stand-in's clock moves on by ms (standin::nowMs);
    // answers {"now": ms since 1970}. A reset sets it back to the wall clock.
    router.add(
        "POST", Root::Control, "clock/?",
        [](Call& call) {
            standin::advanceClock(requestOf(call).value(QStringLiteral("advance")).toInteger());
            standin::replyJson(call.res, QJsonObject{{QStringLiteral("now"), standin::nowMs()}});
        },
        true);
    router.add(
        "GET", Root::Control, "ping/?",
        [](Call& call) { standin::replyEnvelope(call.res, 200, QString(), QJsonObject()); }, true);
}
