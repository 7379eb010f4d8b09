/*
 * Fills a history record from a JSON object and joins its category names into one text. Each
 * member is read on its own through KPJson, so a missing key or an unexpected value gives that
 * member a default and leaves the others untouched.
 */
#include "service/KPHistoryModel.h"

#include "service/KPJson.h"

// Accepts any object. An empty one gives empty texts, a count of 0 and "0.0" as imdb_score, so it
// does not equal a default-constructed record, whose score is null.
KPHistoryModel::KPHistoryModel(const QJsonObject& parameters)
    : aid(KPJson::text(parameters, QLatin1StringView("aid")))
    , vid(KPJson::text(parameters, QLatin1StringView("vid")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , episode_count(KPJson::int32(parameters, QLatin1StringView("episode_count")))
    , episode_latest(KPJson::text(parameters, QLatin1StringView("episode_latest")))
    , episode_now(KPJson::text(parameters, QLatin1StringView("episode_now")))
    , episode_time_length(KPJson::text(parameters, QLatin1StringView("episode_time_length")))
    , episode_time_position(KPJson::text(parameters, QLatin1StringView("episode_time_position")))
    , update_time(KPJson::text(parameters, QLatin1StringView("update_time")))
    , imdb_score(KPJson::score(parameters, QLatin1StringView("imdb_score")))
    , expire_time(KPJson::text(parameters, QLatin1StringView("expire_time")))
    , ver_big_pic(KPJson::text(parameters, QLatin1StringView("ver_big_pic")))
    , vert_image_240x330(KPJson::text(parameters, QLatin1StringView("vert_image_240x330")))
    , series_id(KPJson::text(parameters, QLatin1StringView("series_id")))
    , top_category_id(KPJson::text(parameters, QLatin1StringView("top_category_id")))
    , horz_image_240x135(KPJson::text(parameters, QLatin1StringView("horz_image_240x135")))
    , year(KPJson::text(parameters, QLatin1StringView("year")))
    , categories(KPJson::records<KPCategory>(parameters, QLatin1StringView("categories")))
{
}

QString KPHistoryModel::serializeCategorysWithSpacing(const QString& separator) const
{
    QString out = QStringLiteral("");
    for (qsizetype i = 0; i < categories.size(); ++i) {
        out += categories.at(i).name;
        // Separators go only between entries: A, B and C with "/" give "A/B/C". An entry with an
        // empty name keeps its place, as in "A//C".
        if (i + 1 < categories.size())
            out += separator;
    }
    return out;
}
