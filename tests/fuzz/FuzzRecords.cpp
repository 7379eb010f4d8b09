// Feeds arbitrary JSON to every record built from service replies: the album record
// and its side records, the series, related-album and stills records, the free-video
// list, the watch and follow record pages and the user record with its archive form.
// The input is the reply; its "data" (or the reply itself) is handed to each record.

#include "tests/fuzz/FuzzRecordSet.h"

#include "album/KPAlbumRecommendModel.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoListModel.h"
#include "album/KPStagephotoModel.h"
#include "common/KPAlbumModel.h"
#include "platform/foundation/KeyedArchive.h"
#include "service/KPMyRecordsModel.h"
#include "service/KPUserInfo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

namespace fuzzrecords {

namespace {
std::vector<Builder>& list()
{
    static std::vector<Builder> all;
    return all;
}
}  // namespace

Register::Register(Builder builder)
{
    list().push_back(builder);
}

const std::vector<Builder>& builders()
{
    return list();
}

}  // namespace fuzzrecords

namespace {

// The archive round trip is far slower than parsing, so it runs once per input.
void buildAll(const QJsonValue& value, bool archiveUser)
{
    const QJsonObject object = value.toObject();

    KPAlbumModel album(object);
    // Every text field holds a text once parsed, so the runtime always has a value.
    if (album.album_id.isNull() || album.runtime_sec.isNull() || album.formatRuntime() == QLatin1String("-:--:--"))
        __builtin_trap();
    if (album.imdb_score.isEmpty() || album.douban_score.isEmpty() || album.score.isEmpty())
        __builtin_trap();
    const QList<KPCelebrity> people = album.serializeCelebritys();
    if (people.size() > album.directors.size() + album.stars.size())
        __builtin_trap();
    (void)album.serializeCategorysWithSpacing(QStringLiteral(" / "));
    (void)album.displayFirstCompanie();
    (void)album.isDisplayEpisode();

    KPSeriesModel series(object);
    const qsizetype before = series.albums.size();
    series.sortedArrayOfRemoveAlbumId(album.album_id);
    if (series.albums.size() < before - 1)
        __builtin_trap();
    (void)KPAlbumRecommendModel(object);
    (void)KPStagephotoListModel(object);
    (void)KPStagephotoModel::serializeObjectFromeArray(value.toArray());
    (void)KPFreeListModel(value);
    (void)KPFreeListModel(object.value(QLatin1StringView("videoFreeList")));

    const KPMyRecordsModel records(object);
    for (const KPHistoryModel& record : records.videos) {
        if (record.imdb_score.isEmpty())
            __builtin_trap();
        (void)record.serializeCategorysWithSpacing(QStringLiteral("/"));
    }

    KPUserInfo user(object);
    user.passport_sandbox = user.passport;
    (void)user.genderText();
    if (!archiveUser)
        return;
    const QVariantMap archive = user.encode();
    if (archive.contains(QStringLiteral("auth_token")) || archive.contains(QStringLiteral("PassportSandbox")))
        __builtin_trap();
    const std::optional<QVariantMap> decoded = platform::KeyedArchive::decode(platform::KeyedArchive::encode(archive));
    if (!decoded)
        __builtin_trap();
    const KPUserInfo restored = KPUserInfo::decode(*decoded);
    if (restored.privileges.size() != user.privileges.size() || !restored.authToken.isNull())
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QJsonValue reply = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const QJsonValue payload = reply.toObject().value(QLatin1StringView("data"));
    buildAll(reply, !payload.isObject());
    buildAll(payload, payload.isObject());
    for (const QJsonValue& element : reply.toArray())
        buildAll(element, false);
    for (const fuzzrecords::Builder build : fuzzrecords::builders()) {
        build(reply, !payload.isObject());
        build(payload, payload.isObject());
        for (const QJsonValue& element : reply.toArray())
            build(element, false);
    }
    return 0;
}
