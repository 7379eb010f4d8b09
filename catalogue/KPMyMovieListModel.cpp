/*
 * Reads the my-films shelf from a service reply in two stages. KPMyMovieListModel::read checks the
 * raw JSON first, then builds the records through the constructors and removes films that cannot
 * be shown. The constructors check no kinds themselves, so a reply that has not been checked
 * should go through read. One field table, kFilmFields, serves both the check and the reading,
 * which keeps the two in step.
 */
#include "catalogue/KPMyMovieListModel.h"

#include "common/KPCatalogueLook.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"

#include <QJsonArray>

namespace {

using Kind = KPJson::Kind;

// Read in this order; the fields the shelf shows have their kinds checked.
constexpr KPJson::Field<KPMyMovieModel> kFilmFields[] = {
    {"aid", Kind::Text, KPJson::asText<&KPMyMovieModel::aid>},
    {"vid", Kind::Any, KPJson::asText<&KPMyMovieModel::vid>},
    {"name", Kind::Text, KPJson::asText<&KPMyMovieModel::name>},
    {"type", Kind::Any, KPJson::asInteger<&KPMyMovieModel::type>},
    {"episode_count", Kind::Any, KPJson::asInteger<&KPMyMovieModel::episode_count>},
    {"episode_latest", Kind::Any, KPJson::asInteger<&KPMyMovieModel::episode_latest>},
    {"episode_now", Kind::Any, KPJson::asInteger<&KPMyMovieModel::episode_now>},
    {"episode_time_length", Kind::Any, KPJson::asInteger<&KPMyMovieModel::episode_time_length>},
    {"episode_time_position", Kind::Any, KPJson::asInteger<&KPMyMovieModel::episode_time_position>},
    {"expire_time", Kind::Any, KPJson::asInteger<&KPMyMovieModel::expire_time>},
    {"ver_big_pic", Kind::Any, KPJson::asText<&KPMyMovieModel::ver_big_pic>},
    {"vert_image_240x330", Kind::Text, KPJson::asText<&KPMyMovieModel::vert_image_240x330>},
    {"imdb_score", Kind::Number, KPJson::asText<&KPMyMovieModel::imdb_score>},
};

// A film without a poster address passes; one with an address that pictureURL turns into nothing
// does not.
bool isShowable(const KPMyMovieModel& film)
{
    return !film.aid.isEmpty() && !film.name.isEmpty()
           && (film.vert_image_240x330.isEmpty() || !KPCatalogueLook::pictureURL(film.vert_image_240x330).isEmpty());
}

}  // namespace

KPMyMovieModel::KPMyMovieModel(const QJsonObject& parameters)
{
    KPJson::read(*this, parameters, kFilmFields);
}

KPMyMovieListModel::KPMyMovieListModel(const QJsonObject& parameters)
{
    const QJsonValue data = parameters.value(QLatin1StringView("data"));
    // Returning here leaves myMoviesDic unset, which differs from a set but empty list: the latter
    // means the service sent a shelf without groups.
    if (!data.isObject())
        return;
    const QJsonObject groups = data.toObject();
    KPMyMoviesDic dic;
    // This loop fixes the order of the groups, whatever the order in the JSON. With totals of 0, 2
    // and 1 the list holds "pend" and then "recommend".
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

// The result points into this record's own list, so it must not be used after the record is
// changed or destroyed.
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
    if (!KPAFDataSource::statusIs200(reply))
        return std::nullopt;
    const QJsonObject envelope = reply.toObject();
    const QJsonValue data = envelope.value(QLatin1StringView("data"));
    if (!data.isObject())
        return std::nullopt;
    for (const char* key : {kHistory, kPend, kRecommend}) {
        const QJsonValue group = data.toObject().value(QLatin1StringView(key));
        if (!KPJson::isKind(group, KPJson::Kind::Object)
            || !KPJson::isKind(group.toObject().value(QLatin1StringView("total")), KPJson::Kind::Number))
            return std::nullopt;
        // The films of a group the shelf leaves out are not read.
        if (KPJson::integer(group.toObject(), QLatin1StringView("total")) < 1)
            continue;
        if (!KPJson::isKind(group.toObject().value(QLatin1StringView("content")), KPJson::Kind::List))
            return std::nullopt;
        for (const QJsonValue& film : KPJson::array(group.toObject(), QLatin1StringView("content"))) {
            // One film with a field of a wrong kind rejects the whole reply, while a film that
            // merely lacks something the shelf needs is removed further down.
            if (!film.isNull() && (!film.isObject() || !KPJson::hasKinds(film.toObject(), kFilmFields)))
                return std::nullopt;
        }
    }
    // "data" is known to be an object here, so the constructor has set myMoviesDic and it can be
    // dereferenced below.
    KPMyMovieListModel shelf(envelope);
    // A film the shelf cannot show is left out, and a group left without films with it.
    bool leftOut = false;
    KPMyMoviesDic kept;
    for (KPMyMovieGroup& group : *shelf.myMoviesDic) {
        const bool filmsLeftOut =
            group.films.removeIf([](const KPMyMovieModel& film) { return !isShowable(film); }) > 0;
        leftOut = leftOut || filmsLeftOut;
        // Only a group emptied by the removal is dropped. If both of its two films lack a name it
        // goes; if its "content" was an empty list from the start, nothing was removed and it
        // stays.
        if (!filmsLeftOut || !group.films.isEmpty())
            kept.append(std::move(group));
    }
    shelf.myMoviesDic = std::move(kept);
    // A shelf emptied that way is no word of the service that it is empty.
    if (leftOut && shelf.myMoviesDic->isEmpty())
        return std::nullopt;
    return shelf;
}

bool KPMyMovieListModel::isUsableReply(const QJsonValue& reply)
{
    // Runs the full reading and discards the records, so a reply accepted here is also one that
    // read accepts.
    return read(reply).has_value();
}
