/*
 * Serves the fixture albums from one JSON file that is read on first use and then shared by every
 * call. Each request gets its own copies of the albums, with the picture fields filled in from the
 * address it came in on, so the shared list stays as it was read. Listing the ids needs no
 * request, only the router's data folder.
 */
#include "Catalogue.h"

#include <QFile>
#include <QJsonDocument>

#include <mutex>

namespace standin {

namespace {

// dataFolder counts in the first call alone; later calls get the list read then. A file that does
// not open or parse leaves the list empty until the process ends, since call_once does not run
// again.
const QJsonArray& fixture(const std::string& dataFolder)
{
    static std::once_flag once;
    static QJsonArray list;
    std::call_once(once, [&] {
        QFile file(QString::fromStdString(dataFolder + "/catalogue/albums.json"));
        if (file.open(QIODevice::ReadOnly))
            list = QJsonDocument::fromJson(file.readAll()).array();
    });
    return list;
}

struct Picture {
    const char* field;
    const char* kind;
    int width;
    int height;
};

// Fields with the same kind share a picture name and differ only in the size asked for.
constexpr Picture kPictures[] = {
    {"vert_image", "v", 480, 660},           {"vert_image_120x165", "v", 120, 165},
    {"vert_image_240x330", "v", 240, 330},   {"vert_image_80x110", "v", 80, 110},
    {"vert_image_480x660", "v", 480, 660},   {"horz_image", "h", 640, 360},
    {"horz_image_320x180", "h", 320, 180},   {"horz_image_80x60", "h", 80, 60},
    {"horz_image_160x90", "h", 160, 90},     {"horz_image_240x135", "h", 240, 135},
    {"horz_image_120x68", "h", 120, 68},     {"focus_image", "f", 640, 300},
    {"background_image", "b", 640, 360},     {"background_image_vertical_640x1136", "bv", 640, 1136},
};

// Works on a copy and overwrites a picture field the fixture already has. For album 1001,
// vert_image_120x165 becomes an address ending in /pictures/album-1001-v_120x165.jpg.
QJsonObject withPictures(const Call& call, QJsonObject album)
{
    const QString id = album.value(QStringLiteral("album_id")).toString();
    for (const Picture& picture : kPictures) {
        album.insert(QLatin1String(picture.field),
                     pictureUrl(call, QStringLiteral("album-%1-%2").arg(id, QLatin1String(picture.kind)),
                                picture.width, picture.height));
    }
    return album;
}

}  // namespace

QString originOf(const Call& call)
{
    return QStringLiteral("http://") + QString::fromStdString(call.req.get_header_value("Host"));
}

QString pictureUrl(const Call& call, const QString& name, int width, int height)
{
    // On the listener and scheme the request came in on: an http address on the
    // https port (the store API's replies) never loads.
    return QStringLiteral("%1://%2/pictures/%3_%4x%5.jpg")
        .arg(QString::fromStdString(call.scheme), QString::fromStdString(call.req.get_header_value("Host")), name)
        .arg(width)
        .arg(height);
}

QJsonArray albums(const Call& call)
{
    QJsonArray result;
    for (const QJsonValue& value : fixture(call.router->dataFolder()))
        result.append(withPictures(call, value.toObject()));
    return result;
}

// Scans in file order, so the first of two albums with one id wins, and only that one gets its
// pictures filled in.
std::optional<QJsonObject> album(const Call& call, const QString& albumId)
{
    for (const QJsonValue& value : fixture(call.router->dataFolder())) {
        if (value.toObject().value(QStringLiteral("album_id")).toString() == albumId)
            return withPictures(call, value.toObject());
    }
    return std::nullopt;
}

QStringList albumIds(const Router& router)
{
    QStringList ids;
    for (const QJsonValue& value : fixture(router.dataFolder()))
        ids.append(value.toObject().value(QStringLiteral("album_id")).toString());
    return ids;
}

}  // namespace standin
