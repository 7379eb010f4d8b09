// The album page's catalogue replies and the store's free-video lists: the album
// record of every fixture album, a page of stills, the related albums of an album,
// the series "s1" (three films) and the free episodes of the series.
//
// The album record is the catalogue's, with drawn pictures for people and editor
// notes that have none. Stills: album 1001 has 25, 1031 has 12, 1005 none, every other album 5 to 10; every
// fifth caption is null. Related albums: up to eight albums of the same kind
// (films, series or cartoons) that follow the album in the fixture list; none without
// a video id in the request. Free videos: the first three episodes of 1031 and the
// first two of the other series and cartoons.
//
// Stills come in one page, unless a page size is set: then "next" links the next
// page ("stagephoto_list/?page=N") while stills remain.
//
// Test control under "/_control/album/" (JSON in the body or in the query parameter
// "json"):
//   POST stills (JSON) {"page_size"}: stills pages of that many (0: one page).
//   POST fault (JSON)  {"path", "http", "status", "statusText", "data", "raw", "times"}:
//                      the next "times" (1) requests to path (after the root, without
//                      the trailing slash) get HTTP status "http" with a short body,
//                      the body "raw" as it is, or the envelope of "status",
//                      "statusText" and "data".

#include "Catalogue.h"
#include "Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>

namespace {

using standin::Call;
using standin::Root;

struct Fault {
    QJsonObject reply;
    int times = 1;
};

std::map<QString, Fault>& faults()
{
    static std::map<QString, Fault> all;
    return all;
}

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QJsonObject body(const Call& call)
{
    if (call.req.has_param("json"))
        return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.body)).object();
}

// An injected fault for this path, used up one request at a time.
bool faulted(Call& call, const QString& path)
{
    auto it = faults().find(path);
    if (it == faults().end())
        return false;
    const QJsonObject fault = it->second.reply;
    if (--it->second.times <= 0)
        faults().erase(it);
    const int http = fault.value(QStringLiteral("http")).toInt(200);
    if (http != 200) {
        call.res.status = http;
        call.res.set_content("failure", "text/plain");
        return true;
    }
    if (fault.contains(QStringLiteral("raw"))) {
        call.res.set_content(fault.value(QStringLiteral("raw")).toString().toStdString(), "application/json");
        return true;
    }
    standin::replyEnvelope(call.res, fault.value(QStringLiteral("status")).toInt(500),
                           fault.value(QStringLiteral("statusText")).toString(), fault.value(QStringLiteral("data")));
    return true;
}

int kindOf(const QJsonObject& album)
{
    return album.value(QStringLiteral("top_category_id")).toInt();
}

bool showsEpisodes(const QJsonObject& album)
{
    const int kind = kindOf(album);
    return kind == 2 || kind == 16;
}

int stillCount(const QString& albumId)
{
    if (albumId == QLatin1String("1001"))
        return 25;
    if (albumId == QLatin1String("1031"))
        return 12;
    if (albumId == QLatin1String("1005"))
        return 0;
    return 5 + albumId.toInt() % 6;
}

std::atomic<int>& stillsPageSize()
{
    static std::atomic<int> size{0};
    return size;
}

QJsonObject stillsPage(const Call& call, const QJsonObject& album)
{
    const QString id = album.value(QStringLiteral("album_id")).toString();
    const QString name = album.value(QStringLiteral("name")).toString();
    const int count = stillCount(id);
    const int size = stillsPageSize();
    const int page = std::max(1, call.req.has_param("page") ? std::atoi(call.req.get_param_value("page").c_str()) : 1);
    const int first = size > 0 ? (page - 1) * size + 1 : 1;
    const int last = size > 0 ? std::min(count, page * size) : count;
    const QString next = size > 0 && last < count
        ? QStringLiteral("%1/v3/album/%2/stagephoto_list/?page=%3").arg(standin::originOf(call), id).arg(page + 1)
        : QString();
    QJsonArray results;
    for (int i = first; i <= last; ++i) {
        const QString picture = QStringLiteral("still-%1-%2").arg(id).arg(i);
        QJsonObject still{{QStringLiteral("image"), standin::pictureUrl(call, picture, 1280, 720)},
                          {QStringLiteral("image_640x1136"), standin::pictureUrl(call, picture, 640, 1136)},
                          {QStringLiteral("image_1920x1080"), standin::pictureUrl(call, picture, 1920, 1080)},
                          {QStringLiteral("image_350x350"), standin::pictureUrl(call, picture, 350, 350)}};
        if (i % 5 == 0)
            still.insert(QStringLiteral("introduce"), QJsonValue::Null);
        else
            still.insert(QStringLiteral("introduce"), QStringLiteral("《%1》剧照之%2：主人公在关键时刻做出了选择。").arg(name).arg(i));
        results.append(still);
    }
    return QJsonObject{{QStringLiteral("count"), count}, {QStringLiteral("next"), next},
                       {QStringLiteral("results"), results}};
}

QJsonArray relatedTo(const Call& call, const QJsonObject& album)
{
    const QJsonArray all = standin::albums(call);
    const QString id = album.value(QStringLiteral("album_id")).toString();
    qsizetype at = 0;
    while (at < all.size() && all.at(at).toObject().value(QStringLiteral("album_id")).toString() != id)
        ++at;
    QJsonArray related;
    for (qsizetype step = 1; step < all.size() && related.size() < 8; ++step) {
        const QJsonObject other = all.at((at + step) % all.size()).toObject();
        if (kindOf(other) == kindOf(album))
            related.append(other);
    }
    return related;
}

// Video ids, as every area gives them: the album id followed by the episode in two
// digits.
QString episodeId(const QString& albumId, int episode)
{
    return albumId + QStringLiteral("%1").arg(episode, 2, 10, QLatin1Char('0'));
}

// The free episodes, which the rights check grants to anyone: the first three of
// 1031, the first two of the other series and cartoons.
QJsonArray freeVideos(const QJsonObject& album)
{
    QJsonArray list;
    if (!showsEpisodes(album))
        return list;
    const QString id = album.value(QStringLiteral("album_id")).toString();
    const int free = id == QLatin1String("1031") ? 3 : 2;
    for (int episode = 1; episode <= free; ++episode) {
        list.append(QJsonObject{{QStringLiteral("aid"), id},
                                {QStringLiteral("vid"), episodeId(id, episode)},
                                {QStringLiteral("name"), QStringLiteral("第%1集").arg(episode)},
                                {QStringLiteral("startAt"), QStringLiteral("2014-10-01 00:00:00")},
                                {QStringLiteral("endAt"), QStringLiteral("2030-12-31 23:59:59")}});
    }
    return list;
}

// The album page's record: editor notes and people without a picture get a drawn one.
QJsonObject withPortraits(const Call& call, QJsonObject album)
{
    const QString id = album.value(QStringLiteral("album_id")).toString();
    auto fill = [&](const char* listKey, const char* pictureKey, const QString& prefix, int side) {
        QJsonArray list = album.value(QLatin1String(listKey)).toArray();
        for (qsizetype i = 0; i < list.size(); ++i) {
            QJsonObject entry = list.at(i).toObject();
            if (entry.value(QLatin1String(pictureKey)).toString().isEmpty()) {
                const QString name = prefix + entry.value(QStringLiteral("celebrity_id")).toString(id + QString::number(i));
                entry.insert(QLatin1String(pictureKey), standin::pictureUrl(call, name, side, side * 330 / 240));
            }
            list[i] = entry;
        }
        album.insert(QLatin1String(listKey), list);
    };
    fill("directors", "avatar", QStringLiteral("person-"), 240);
    fill("stars", "avatar", QStringLiteral("person-"), 240);
    fill("editor_recommends", "icon", QStringLiteral("editor-"), 46);
    return album;
}

void replyNoAlbum(Call& call)
{
    standin::replyEnvelope(call.res, 404, QStringLiteral("影片不存在"), QJsonValue::Null);
}

}  // namespace

STANDIN_AREA(album)
{
    router.onReset([] {
        faults().clear();
        stillsPageSize() = 0;
    });

    router.add("POST", Root::Control, "album/stills/?", [](Call& call) {
        stillsPageSize() = std::max(0, body(call).value(QStringLiteral("page_size")).toInt());
        standin::replyJson(call.res, QJsonObject());
    });

    router.add("POST", Root::Control, "album/fault/?", [](Call& call) {
        const QJsonObject request = body(call);
        QString path = request.value(QStringLiteral("path")).toString();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        faults()[path] = Fault{request, std::max(1, request.value(QStringLiteral("times")).toInt(1))};
        standin::replyJson(call.res, QJsonObject());
    });

    router.add("GET", Root::Catalogue, "album/recommend/?", [](Call& call) {
        if (faulted(call, QStringLiteral("album/recommend")))
            return;
        const auto album = standin::album(call, qs(call.req.get_param_value("aid")));
        if (!album) {
            replyNoAlbum(call);
            return;
        }
        const QJsonArray results =
            call.req.get_param_value("vid").empty() ? QJsonArray() : relatedTo(call, *album);
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("count"), results.size()},
                                           {QStringLiteral("results"), results}});
    });

    router.add("GET", Root::Catalogue, "album/([0-9]+)/?", [](Call& call) {
        const QString id = qs(call.match[1]);
        if (faulted(call, QStringLiteral("album/") + id))
            return;
        const auto album = standin::album(call, id);
        if (!album)
            replyNoAlbum(call);
        else
            standin::replyEnvelope(call.res, 200, QString(), withPortraits(call, *album));
    });

    router.add("GET", Root::Catalogue, "album/([0-9]+)/stagephoto_list/?", [](Call& call) {
        const QString id = qs(call.match[1]);
        if (faulted(call, QStringLiteral("album/%1/stagephoto_list").arg(id)))
            return;
        const auto album = standin::album(call, id);
        if (!album)
            replyNoAlbum(call);
        else
            standin::replyEnvelope(call.res, 200, QString(), stillsPage(call, *album));
    });

    router.add("GET", Root::Catalogue, "series/([^/]+)/?", [](Call& call) {
        const QString id = qs(call.match[1]);
        if (faulted(call, QStringLiteral("series/") + id))
            return;
        QJsonArray members;
        for (const QJsonValue& value : standin::albums(call)) {
            if (value.toObject().value(QStringLiteral("series_id")).toString() == id)
                members.append(value);
        }
        if (members.isEmpty()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("系列不存在"), QJsonValue::Null);
            return;
        }
        standin::replyEnvelope(
            call.res, 200, QString(),
            QJsonObject{{QStringLiteral("series_id"), id},
                        {QStringLiteral("name"), QStringLiteral("星海三部曲")},
                        {QStringLiteral("english_name"), QStringLiteral("The Star Sea Trilogy")},
                        {QStringLiteral("background_image"),
                         standin::pictureUrl(call, QStringLiteral("series-") + id, 640, 360)},
                        {QStringLiteral("created_time"), QStringLiteral("2014-06-01 10:00:00")},
                        {QStringLiteral("albums"), members}});
    });

    router.add("GET", Root::Store, "freeVideo/listByAid/?", [](Call& call) {
        if (faulted(call, QStringLiteral("freeVideo/listByAid")))
            return;
        const auto album = standin::album(call, qs(call.req.get_param_value("aid")));
        const QJsonArray list = album ? freeVideos(*album) : QJsonArray();
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("videoFreeList"), list}});
    });
}
