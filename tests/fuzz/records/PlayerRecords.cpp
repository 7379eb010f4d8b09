// The player's records, fed with whatever JSON the target derives: a play record keeps
// only named definitions, hands out a stream URL only for a definition with a text URL
// and always with the fixed query after it, lists hold one record per object of their
// arrays, and watch records read back from their archive as they were written.

#include "tests/fuzz/FuzzRecordSet.h"

#include "common/KPVideoListModel.h"
#include "common/KPVideoPlayModel.h"
#include "player/KPVideoPlayerViewController.h"
#include "service/KPWatchingRecordArchive.h"
#include "service/KPWatchingRecordModel.h"

#include "platform/foundation/KeyedArchive.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

qsizetype objectsIn(const QJsonValue& value)
{
    qsizetype count = 0;
    for (const QJsonValue& element : value.toArray())
        count += element.isObject() ? 1 : 0;
    return count;
}

void checkPlayRecord(const KPVideoPlayModel& record)
{
    for (const QJsonObject& entry : record.definitionArray) {
        if (entry.isEmpty())
            __builtin_trap();
        const QString code = KPVideoPlayModel::definitionCode(entry);
        const QString url = record.playUrl(code);
        const QString stream = KPVideoPlayerViewController::streamUrl(record, code);
        if (url.isEmpty() != stream.isEmpty())
            __builtin_trap();
        if (!stream.isEmpty() && (!stream.startsWith(url) || !stream.endsWith(QLatin1String("&ca=3"))))
            __builtin_trap();
    }
}

// Texts the archive format can hold: whole UTF-16 without NUL (ids and times are such).
bool archivable(const QString& text)
{
    return text.isValidUtf16() && !text.contains(QChar(0));
}

// Every such text the value holds, at any depth, as one watch record per text.
void collectRecords(const QJsonValue& value, QList<KPWatchingRecordModel>& out, int depth = 0)
{
    if (depth > 8 || out.size() > 200)
        return;
    if (value.isString() || value.isDouble()) {
        const QString text = value.toVariant().toString();
        if (archivable(text))
            out.append(KPWatchingRecordModel(text, text.left(3), out.size() % 2 ? QString() : text.right(5)));
        return;
    }
    if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            collectRecords(element, out, depth + 1);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (archivable(it.key()))
                out.append(KPWatchingRecordModel(it.key(), QString(), QStringLiteral("0")));
            collectRecords(it.value(), out, depth + 1);
        }
    }
}

void buildPlayer(const QJsonValue& value, bool thorough)
{
    const QJsonObject object = value.toObject();
    checkPlayRecord(KPVideoPlayModel(object));

    const KPVideoListModel list(object);
    if (list.video.size() != objectsIn(object.value(QLatin1String("video")))
        || list.trailer_video.size() != objectsIn(object.value(QLatin1String("trailer_video"))))
        __builtin_trap();
    for (const KPVideoPlayModel& record : list.video)
        checkPlayRecord(record);

    if (!thorough)
        return;
    QList<KPWatchingRecordModel> records;
    collectRecords(value, records);
    const std::optional<QVariantMap> archive =
        platform::KeyedArchive::decode(KPWatchingRecordArchive::encode(records));
    if (!archive)
        __builtin_trap();
    const QVariantList root = archive->value(QStringLiteral("root")).toList();
    if (root.size() != records.size())
        __builtin_trap();
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (KPWatchingRecordModel::decode(root.at(i).toMap()) != records.at(i))
            __builtin_trap();
    }
}

const fuzzrecords::Register registration(buildPlayer);

}  // namespace
