// The day's launch picture of the catalogue API ("app/screen/?plat=200&resolution=W*H"):
// a picture drawn at the asked size and what a tap on it opens. Tests pick the reply
// with POST /_control/launch?json={"mode": ..., "picture": ..., "ms": N}:
//   mode     album (default: opens album 1001), player (video 1001), column (section 2),
//            web (the stand-in's first page), other (type 5), nomore ("more" present,
//            "has_more" false), moreless ("has_more" true, no "more"), nulltext ("more"
//            with a null text and a numeric id), nodata ("data" is an array), error
//            (status 500 envelope), fail (HTTP 500, not JSON), slow (the album reply after ms)
//   picture  normal (default), slow (the picture after ms), failing (HTTP 404)

#include "Catalogue.h"
#include "Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSize>

#include <algorithm>
#include <mutex>

namespace {

using standin::Call;
using standin::Root;

struct LaunchSettings {
    QString mode = QStringLiteral("album");
    QString picture = QStringLiteral("normal");
    int ms = 0;
};

std::mutex& settingsMutex()
{
    static std::mutex m;
    return m;
}

LaunchSettings& settings()
{
    static LaunchSettings s;
    return s;
}

LaunchSettings current()
{
    std::lock_guard lock(settingsMutex());
    return settings();
}

// "640*950" as pixels, kept within what the picture drawer makes.
QSize sizeOf(const std::string& resolution)
{
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})\\*([0-9]{1,5})$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromStdString(resolution));
    if (!match.hasMatch())
        return {640, 950};
    return {std::clamp(match.captured(1).toInt(), 1, 2048), std::clamp(match.captured(2).toInt(), 1, 2048)};
}

QJsonObject moreOf(const Call& call, const QString& mode)
{
    if (mode == QLatin1String("player"))
        return {{QStringLiteral("type"), 1}, {QStringLiteral("id"), QStringLiteral("1001")},
                {QStringLiteral("text"), QStringLiteral("独家首映")}};
    if (mode == QLatin1String("column"))
        return {{QStringLiteral("type"), 3}, {QStringLiteral("id"), QStringLiteral("2")},
                {QStringLiteral("text"), QStringLiteral("院线热映")}};
    if (mode == QLatin1String("web"))
        return {{QStringLiteral("type"), 4}, {QStringLiteral("id"), QString()},
                {QStringLiteral("text"), QStringLiteral("会员活动")},
                {QStringLiteral("url"), standin::originOf(call) + QStringLiteral("/pages/first")}};
    if (mode == QLatin1String("other"))
        return {{QStringLiteral("type"), 5}, {QStringLiteral("id"), QStringLiteral("1")},
                {QStringLiteral("text"), QStringLiteral("新功能")}};
    if (mode == QLatin1String("nulltext"))
        return {{QStringLiteral("type"), 2}, {QStringLiteral("id"), 12345}, {QStringLiteral("text"), QJsonValue::Null}};
    return {{QStringLiteral("type"), 2}, {QStringLiteral("id"), QStringLiteral("1001")},
            {QStringLiteral("text"), QStringLiteral("今日推荐")}};
}

}  // namespace

STANDIN_AREA(launch)
{
    router.onReset([] {
        std::lock_guard lock(settingsMutex());
        settings() = LaunchSettings();
    });
    router.add("POST", Root::Control, "launch/?", [](Call& call) {
        QJsonObject body = standin::jsonBodyOf(call.req).toObject();
        if (body.isEmpty())
            body = QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
        std::lock_guard lock(settingsMutex());
        LaunchSettings next;
        next.mode = body.value(QStringLiteral("mode")).toString(next.mode);
        next.picture = body.value(QStringLiteral("picture")).toString(next.picture);
        next.ms = body.value(QStringLiteral("ms")).toInt(0);
        settings() = next;
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
    });

    // Concurrent: a slow reply must not hold up the home page's requests.
    router.add(
        "GET", Root::Catalogue, "app/screen/?",
        [](Call& call) {
            const LaunchSettings launch = current();
            if (launch.mode == QLatin1String("slow"))
                standin::waitFor(launch.ms);
            if (launch.mode == QLatin1String("fail")) {
                call.res.status = 500;
                call.res.set_content("launch picture failure", "text/plain");
                return;
            }
            if (launch.mode == QLatin1String("error")) {
                standin::replyEnvelope(call.res, 500, QStringLiteral("服务维护中"), QJsonValue::Null);
                return;
            }
            if (launch.mode == QLatin1String("nodata")) {
                standin::replyEnvelope(call.res, 200, QString(), QJsonArray{QStringLiteral("unexpected")});
                return;
            }
            const QSize size = sizeOf(call.req.get_param_value("resolution"));
            const QString albumId = launch.mode == QLatin1String("column") ? QStringLiteral("1012")
                                                                            : QStringLiteral("1007");
            QString image = standin::pictureUrl(call, QStringLiteral("album-%1-v").arg(albumId), size.width(),
                                                size.height());
            if (launch.picture == QLatin1String("slow"))
                image += QStringLiteral("?delay=%1").arg(launch.ms);
            else if (launch.picture == QLatin1String("failing"))
                image += QStringLiteral("?status=404");
            QJsonObject data{{QStringLiteral("image"), image}};
            if (launch.mode == QLatin1String("moreless")) {
                data.insert(QStringLiteral("has_more"), true);
            } else {
                data.insert(QStringLiteral("has_more"), launch.mode != QLatin1String("nomore"));
                data.insert(QStringLiteral("more"), moreOf(call, launch.mode));
            }
            standin::replyEnvelope(call.res, 200, QString(), data);
        },
        true);
}
