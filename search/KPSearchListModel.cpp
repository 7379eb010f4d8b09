#include "search/KPSearchListModel.h"

#include "service/KPJson.h"

#include <QJsonArray>

namespace {

QString text(const QJsonObject& object, const char* key)
{
    return KPJson::text(object, QLatin1StringView(key));
}

// The non-empty texts of an array of texts (numbers give their digits).
QStringList texts(const QJsonArray& array)
{
    QStringList out;
    for (const QJsonValue& value : array) {
        const QString item = KPJson::text(value);
        if (!item.isEmpty())
            out.append(item);
    }
    return out;
}

// The "name" of each object of an array; objects without one are skipped.
QStringList names(const QJsonArray& array)
{
    QStringList out;
    for (const QJsonValue& value : array) {
        const QJsonObject object = value.toObject();
        if (object.contains(QLatin1StringView("name")))
            out.append(KPJson::text(object, QLatin1StringView("name")));
    }
    return out;
}

}  // namespace

KPSearchInfoModel KPSearchInfoModel::initWithDic(const QJsonObject& parameters)
{
    KPSearchInfoModel hit;
    hit.album_id = KPJson::integer(parameters, QLatin1StringView("album_id"));
    hit.series_id = KPJson::integer(parameters, QLatin1StringView("series_id"));
    hit.name = text(parameters, "name");
    hit.english_name = text(parameters, "english_name");
    hit.vert_image = text(parameters, "vert_image");
    hit.vert_image_80x110 = text(parameters, "vert_image_80x110");
    hit.vert_image_120x165 = text(parameters, "vert_image_120x165");
    hit.vert_image_240x330 = text(parameters, "vert_image_240x330");
    hit.vert_image_480x660 = text(parameters, "vert_image_480x660");
    hit.imdb_score = KPJson::score(parameters, QLatin1StringView("imdb_score"));
    hit.year = text(parameters, "year");
    hit.latest_update_tip = text(parameters, "latest_update_tip");
    const QJsonObject highlight = KPJson::object(parameters, QLatin1StringView("highlight"));
    hit.nameHlArray = texts(KPJson::array(highlight, QLatin1StringView("name")));
    hit.enNameHlArray = texts(KPJson::array(highlight, QLatin1StringView("english_name")));
    hit.actorArray = texts(KPJson::array(parameters, QLatin1StringView("stars")));
    hit.categoryArray = texts(KPJson::array(parameters, QLatin1StringView("categories")));
    return hit;
}

KPSearchInfoModel KPSearchInfoModel::initWithNoResultDic(const QJsonObject& parameters)
{
    KPSearchInfoModel suggestion;
    suggestion.album_id = KPJson::integer(parameters, QLatin1StringView("album_id"));
    suggestion.name = text(parameters, "name");
    suggestion.english_name = text(parameters, "english_name");
    suggestion.vert_image_240x330 = text(parameters, "vert_image_240x330");
    suggestion.imdb_score = text(parameters, "imdb_score");
    suggestion.year = text(parameters, "year");
    suggestion.actorArray = names(KPJson::array(parameters, QLatin1StringView("stars")));
    suggestion.categoryArray = names(KPJson::array(parameters, QLatin1StringView("categories")));
    return suggestion;
}

KPSearchListModel::KPSearchListModel(const QJsonObject& data)
    : count(KPJson::integer(data, QLatin1StringView("count")))
    , next(text(data, "next"))
    , previous(text(data, "previous"))
{
    for (const QJsonValue& value : KPJson::array(data, QLatin1StringView("results"))) {
        if (value.isObject())
            resultsArray.append(KPSearchInfoModel::initWithDic(value.toObject()));
    }
    for (const QJsonValue& value : KPJson::array(data, QLatin1StringView("no_results"))) {
        if (value.isObject())
            no_resultsArray.append(KPSearchInfoModel::initWithNoResultDic(value.toObject()));
    }
}

KPSearchHotModel::KPSearchHotModel(const QJsonObject& parameters)
    : name(text(parameters, "name"))
    , trend(KPJson::flag(parameters, QLatin1StringView("status")))
{
}
