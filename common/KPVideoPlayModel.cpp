/*
 * Reads one video's record from JSON and looks up its definitions and stream URLs. The code that
 * definitionCode takes from an entry of definitionArray is the key playUrl looks up in playUrlDic.
 * isUsable is a separate check on the raw value; the constructor builds a record without it.
 */
#include "common/KPVideoPlayModel.h"

#include "service/KPJson.h"
#include "service/KPUtility.h"

#include <QJsonArray>

namespace {

// The truth value of a value read without going through its display text: a number
// is true when it is not zero.
bool truthOf(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool();
    // Compared as a double, so 0.5 counts as true and isn't cut to 0 first.
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString())
        return KPJson::boolValue(value.toString());
    // Null, missing values, lists and objects all end up here.
    return false;
}

}  // namespace

KPVideoPlayModel::KPVideoPlayModel(const QJsonObject& parameters)
    : aid(KPJson::text(parameters, QLatin1StringView("album_id")))
    , vid(KPJson::text(parameters, QLatin1StringView("vid")))
    , playUrlDic(KPJson::object(parameters, QLatin1StringView("play_urls")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , intro(KPJson::text(parameters, QLatin1StringView("intro")))
    , order(KPJson::text(parameters, QLatin1StringView("order")))
    , runtime(KPJson::text(parameters, QLatin1StringView("runtime")))
    , runtime_sec(KPJson::integer(parameters, QLatin1StringView("runtime_sec")))
    , is_trailer(KPJson::flag(parameters, QLatin1StringView("is_trailer")))
    , is_free(truthOf(parameters.value(QLatin1StringView("is_free"))))
{
    // A definition the player could not name or look up would only break the menu.
    for (const QJsonValue& element : KPJson::array(parameters, QLatin1StringView("version_map_name"))) {
        if (element.isObject() && !element.toObject().isEmpty())
            definitionArray.append(element.toObject());
    }
}

bool KPVideoPlayModel::isUsable(const QJsonValue& video)
{
    if (!video.isObject())
        return false;
    const QJsonObject object = video.toObject();
    const QJsonValue vid = object.value(QLatin1StringView("vid"));
    // A missing id reads as undefined and fails the string test, as the number 123 does; a text of
    // spaces is empty once trimmed.
    if (!vid.isString() || vid.toString().trimmed().isEmpty())
        return false;
    auto absentOr = [&object](QLatin1StringView key, QJsonValue::Type type) {
        // Qt gives undefined for a missing key and null for an explicit null, so both are let
        // through before the type is compared. A play_urls sent as a list is refused.
        const QJsonValue value = object.value(key);
        return value.isUndefined() || value.isNull() || value.type() == type;
    };
    return absentOr(QLatin1StringView("version_map_name"), QJsonValue::Array)
           && absentOr(QLatin1StringView("play_urls"), QJsonValue::Object);
}

QString KPVideoPlayModel::formatRuntime() const
{
    return KPUtility::stringByRuntime(runtime_sec);
}

QString KPVideoPlayModel::definitionCode(const QJsonObject& entry)
{
    // Only the first key counts: {"high": "高清"} gives "high". QJsonObject sorts its keys, so with
    // several it would be the lowest one, not the first sent.
    return entry.isEmpty() ? QStringLiteral("") : entry.constBegin().key();
}

QString KPVideoPlayModel::definitionName(const QJsonObject& entry)
{
    return entry.isEmpty() ? QStringLiteral("") : KPJson::text(entry.constBegin().value());
}

QString KPVideoPlayModel::playUrl(const QString& code) const
{
    const QJsonValue url = playUrlDic.value(code);
    return url.isString() ? url.toString() : QStringLiteral("");
}
