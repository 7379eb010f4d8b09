#include "catalogue/KPMyMovieListModel.h"

#include "common/KPCatalogueLook.h"
#include "service/KPJson.h"

#include <QJsonArray>

KPMyMovieModel::KPMyMovieModel(const QJsonObject& parameters)
    : aid(KPJson::text(parameters, QLatin1StringView("aid")))
    , vid(KPJson::text(parameters, QLatin1StringView("vid")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , type(KPJson::int32(parameters, QLatin1StringView("type")))
    , episode_count(KPJson::int32(parameters, QLatin1StringView("episode_count")))
    , episode_latest(KPJson::int32(parameters, QLatin1StringView("episode_latest")))
    , episode_now(KPJson::int32(parameters, QLatin1StringView("episode_now")))
{
    episode_time_length = KPJson::int32(parameters, QLatin1StringView("episode_time_length"));
    episode_time_position = KPJson::int32(parameters, QLatin1StringView("episode_time_position"));
    expire_time = KPJson::integer(parameters, QLatin1StringView("expire_time"));
    ver_big_pic = KPJson::text(parameters, QLatin1StringView("ver_big_pic"));
    vert_image_240x330 = KPJson::text(parameters, QLatin1StringView("vert_image_240x330"));
    imdb_score = KPJson::text(parameters, QLatin1StringView("imdb_score"));
}

KPMyMovieListModel::KPMyMovieListModel(const QJsonObject& parameters)
{
    const QJsonValue data = parameters.value(QLatin1StringView("data"));
    if (!data.isObject())
        return;
    const QJsonObject groups = data.toObject();
    KPMyMoviesDic dic;
    for (const char* key : {kHistory, kPend, kRecommend}) {
        const QJsonObject group = KPJson::object(groups, QLatin1StringView(key));
        if (KPJson::integer(group, QLatin1StringView("total")) < 1)
            continue;
        dic.append({QString::fromLatin1(key), KPJson::records<KPMyMovieModel>(group, QLatin1StringView("content"))});
    }
    myMoviesDic = std::move(dic);
    template_type = kTemplateType;
    name = QStringLiteral("我的片单");
}

const QList<KPMyMovieModel>* KPMyMovieListModel::group(const QString& key) const
{
    if (!myMoviesDic)
        return nullptr;
    for (const KPMyMovieGroup& group : *myMoviesDic) {
        if (group.key == key)
            return &group.films;
    }
    return nullptr;
}

std::optional<KPMyMovieListModel> KPMyMovieListModel::read(const QJsonValue& reply)
{
    const QJsonObject envelope = reply.toObject();
    if (!reply.isObject() || KPJson::integer(envelope, QLatin1StringView("status")) != 200)
        return std::nullopt;
    const QJsonValue data = envelope.value(QLatin1StringView("data"));
    if (!data.isObject())
        return std::nullopt;
    for (const char* key : {kHistory, kPend, kRecommend}) {
        const QJsonValue group = data.toObject().value(QLatin1StringView(key));
        if (group.isUndefined() || group.isNull())
            continue;
        if (!group.isObject())
            return std::nullopt;
        if (KPJson::integer(group.toObject(), QLatin1StringView("total")) < 1)
            continue;
        const QJsonValue content = group.toObject().value(QLatin1StringView("content"));
        if (content.isUndefined() || content.isNull())
            continue;
        if (!content.isArray())
            return std::nullopt;
        for (const QJsonValue& film : content.toArray()) {
            if (!film.isObject() && !film.isNull())
                return std::nullopt;
        }
    }
    KPMyMovieListModel shelf(envelope);
    for (const KPMyMovieGroup& group : shelf.myMoviesDic.value_or(KPMyMoviesDic())) {
        for (const KPMyMovieModel& film : group.films) {
            if (film.aid.isEmpty() || film.name.isEmpty())
                return std::nullopt;
            if (!film.vert_image_240x330.isEmpty() && KPCatalogueLook::pictureURL(film.vert_image_240x330).isEmpty())
                return std::nullopt;
        }
    }
    return shelf;
}

bool KPMyMovieListModel::isUsableReply(const QJsonValue& reply)
{
    return read(reply).has_value();
}
