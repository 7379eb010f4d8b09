// The push API: one JSON POST of the device record, kept in memory per device token,
// and the delivery channel of the push service: payloads queued per token and handed
// to the device that long-polls "devices/<token>/notifications?wait=MS". Tests queue a
// payload with POST /_control/push/send?json={"token": ..., "payload": {...}}, or one of
// the service's own kinds with {"token": ..., "type": 101 | 102 | 103 | any other}: an
// album's release (album 1007), a membership about to end, a log-in ended elsewhere, and
// a kind the client does not know.

#include "Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace {

using standin::Call;
using standin::Root;

struct Channel {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<QString, std::deque<QJsonObject>> queued;  // by device token
};

Channel& channel()
{
    static Channel c;
    return c;
}

std::map<QString, QJsonObject>& devices()
{
    static std::map<QString, QJsonObject> table;
    return table;
}

QJsonObject payloadOfKind(int type)
{
    QString alert = QStringLiteral("栎川影院有新的消息");
    QJsonObject parameters;
    switch (type) {
    case 101:
        alert = QStringLiteral("您关注的《夜航船》已上线，快来观看吧！");
        parameters.insert(QStringLiteral("id"), QStringLiteral("1007"));
        break;
    case 102: alert = QStringLiteral("您的会员将于3天后到期，续费可继续观看海量大片。"); break;
    case 103: alert = QStringLiteral("您的账号已在其他设备登录，请重新登录。"); break;
    default: break;
    }
    return {{QStringLiteral("aps"), QJsonObject{{QStringLiteral("alert"), alert}, {QStringLiteral("badge"), 1},
                                                 {QStringLiteral("sound"), QStringLiteral("default")}}},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("paramets"), parameters}}}};
}

}  // namespace

STANDIN_AREA(push)
{
    router.onReset([] {
        devices().clear();
        std::lock_guard lock(channel().mutex);
        channel().queued.clear();
    });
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
    // The device's channel: the queued payloads at once, else the first to arrive
    // within the wait (at most 30 s), else an empty list.
    router.add(
        "GET", Root::Push, "devices/([0-9A-Za-z]+)/notifications/?",
        [](Call& call) {
            const QString token = QString::fromStdString(call.match[1].str());
            const int waitMs = std::clamp(std::atoi(call.req.get_param_value("wait").c_str()), 0, 30000);
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
            QJsonArray payloads;
            std::unique_lock lock(channel().mutex);
            while (true) {
                auto& queue = channel().queued[token];
                while (!queue.empty()) {
                    payloads.append(queue.front());
                    queue.pop_front();
                }
                if (!payloads.isEmpty() || standin::Router::stopping() || std::chrono::steady_clock::now() >= end)
                    break;
                channel().changed.wait_for(lock, std::chrono::milliseconds(50));
            }
            lock.unlock();
            standin::replyEnvelope(call.res, 200, QString(), payloads);
        },
        true);
    router.add(
        "POST", Root::Control, "push/send/?",
        [](Call& call) {
            QJsonObject body = standin::jsonBodyOf(call.req).toObject();
            if (body.isEmpty())
                body = QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
            const QString token = body.value(QStringLiteral("token")).toString();
            if (!body.contains(QStringLiteral("payload")) && body.contains(QStringLiteral("type")))
                body.insert(QStringLiteral("payload"), payloadOfKind(body.value(QStringLiteral("type")).toInt()));
            if (token.isEmpty() || !body.value(QStringLiteral("payload")).isObject()) {
                standin::replyEnvelope(call.res, 400, QStringLiteral("token and payload needed"), QJsonObject());
                return;
            }
            {
                std::lock_guard lock(channel().mutex);
                channel().queued[token].push_back(body.value(QStringLiteral("payload")).toObject());
            }
            channel().changed.notify_all();
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
        },
        true);
}
