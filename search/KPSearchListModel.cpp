/*
 * Turns the JSON of the title search into plain records and decides which replies and rows are fit
 * to show. Three field tables name the keys, their expected kinds and the function that stores the
 * value; the kind check and the reading share them, so a field added to a table takes part in
 * both. KPSearchListModel::read() is the checked way in: it tests the status and the page's
 * fields, filters both lists and then builds the page from what is left. The page constructor and
 * the two initWith functions do not make those checks themselves.
 */
#include "search/KPSearchListModel.h"

#include "common/KPCatalogueLook.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"

#include <QJsonArray>

namespace {

using Kind = KPJson::Kind;

// Anything but an array, a missing value included, becomes an empty array, so loops over the
// result do not run.
QJsonArray arrayOf(const QJsonValue& value)
{
    return value.isArray() ? value.toArray() : QJsonArray();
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
        // An element that is no object turns into an empty one here and is skipped by the test
        // below. Unlike texts(), this keeps an entry whose name reads as an empty text.
        const QJsonObject object = value.toObject();
        if (object.contains(QLatin1StringView("name")))
            out.append(KPJson::text(object, QLatin1StringView("name")));
    }
    return out;
}

// Has the same shape as the other readers, a record and a JSON value, so that a field table can
// call it. A value that is no object counts as an empty highlight.
void readHighlight(KPSearchInfoModel& hit, const QJsonValue& value)
{
    const QJsonObject highlight = value.toObject();
    hit.nameHlArray = texts(KPJson::array(highlight, QLatin1StringView("name")));
    hit.enNameHlArray = texts(KPJson::array(highlight, QLatin1StringView("english_name")));
}

// Hits send their people as plain texts while suggestions send objects; the separate readers fill
// the same list, so a row need not know which it shows.
void readHitStars(KPSearchInfoModel& hit, const QJsonValue& value)
{
    hit.actorArray = texts(arrayOf(value));
}

void readHitCategories(KPSearchInfoModel& hit, const QJsonValue& value)
{
    hit.categoryArray = texts(arrayOf(value));
}

void readSuggestionStars(KPSearchInfoModel& suggestion, const QJsonValue& value)
{
    suggestion.actorArray = names(arrayOf(value));
}

void readSuggestionCategories(KPSearchInfoModel& suggestion, const QJsonValue& value)
{
    suggestion.categoryArray = names(arrayOf(value));
}

// Read in this order; a row shows the fields of a kind other than Any.
constexpr KPJson::Field<KPSearchInfoModel> kHitFields[] = {
    {"album_id", Kind::Number, KPJson::asInteger<&KPSearchInfoModel::album_id>},
    {"series_id", Kind::Any, KPJson::asInteger<&KPSearchInfoModel::series_id>},
    {"name", Kind::Text, KPJson::asText<&KPSearchInfoModel::name>},
    {"english_name", Kind::Text, KPJson::asText<&KPSearchInfoModel::english_name>},
    {"vert_image", Kind::Any, KPJson::asText<&KPSearchInfoModel::vert_image>},
    {"vert_image_80x110", Kind::Any, KPJson::asText<&KPSearchInfoModel::vert_image_80x110>},
    {"vert_image_120x165", Kind::Any, KPJson::asText<&KPSearchInfoModel::vert_image_120x165>},
    {"vert_image_240x330", Kind::Text, KPJson::asText<&KPSearchInfoModel::vert_image_240x330>},
    {"vert_image_480x660", Kind::Any, KPJson::asText<&KPSearchInfoModel::vert_image_480x660>},
    {"imdb_score", Kind::Number, KPJson::asScore<&KPSearchInfoModel::imdb_score>},
    {"year", Kind::Text, KPJson::asText<&KPSearchInfoModel::year>},
    {"latest_update_tip", Kind::Any, KPJson::asText<&KPSearchInfoModel::latest_update_tip>},
    {"highlight", Kind::Object, readHighlight},
    {"stars", Kind::List, readHitStars},
    {"categories", Kind::List, readHitCategories},
};

// Keys absent from this table leave their members at the defaults: a suggestion has series_id 0
// and empty highlight lists, so its titles get no gold.
constexpr KPJson::Field<KPSearchInfoModel> kSuggestionFields[] = {
    {"album_id", Kind::Number, KPJson::asInteger<&KPSearchInfoModel::album_id>},
    {"name", Kind::Text, KPJson::asText<&KPSearchInfoModel::name>},
    {"english_name", Kind::Text, KPJson::asText<&KPSearchInfoModel::english_name>},
    {"vert_image_240x330", Kind::Text, KPJson::asText<&KPSearchInfoModel::vert_image_240x330>},
    // Shown as sent.
    {"imdb_score", Kind::Number, KPJson::asText<&KPSearchInfoModel::imdb_score>},
    {"year", Kind::Text, KPJson::asText<&KPSearchInfoModel::year>},
    {"stars", Kind::List, readSuggestionStars},
    {"categories", Kind::List, readSuggestionCategories},
};

// The name is trimmed for the test alone and stays in the record as sent. An empty poster address
// passes, whereas one for which pictureURL() gives an empty result rejects the row.
bool isShowable(const KPSearchInfoModel& row)
{
    return row.album_id > 0 && !row.name.trimmed().isEmpty()
           && (row.vert_image_240x330.isEmpty() || !KPCatalogueLook::pictureURL(row.vert_image_240x330).isEmpty());
}

void readHits(KPSearchListModel& page, const QJsonValue& value)
{
    // The list is emptied first, so reading replaces earlier rows instead of adding to them.
    page.resultsArray = {};
    for (const QJsonValue& hit : arrayOf(value)) {
        // Elements that are no objects are dropped without notice; other faults of a row are
        // caught earlier, by showable(), when the page comes through read().
        if (hit.isObject())
            page.resultsArray.append(KPSearchInfoModel::initWithDic(hit.toObject()));
    }
}

void readSuggestions(KPSearchListModel& page, const QJsonValue& value)
{
    page.no_resultsArray = {};
    for (const QJsonValue& suggestion : arrayOf(value)) {
        if (suggestion.isObject())
            page.no_resultsArray.append(KPSearchInfoModel::initWithNoResultDic(suggestion.toObject()));
    }
}

// The two lists go through readers that build a record per element. The count is stored as sent
// and not taken from the length of a list.
constexpr KPJson::Field<KPSearchListModel> kPageFields[] = {
    {"count", Kind::Number, KPJson::asInteger<&KPSearchListModel::count>},
    {"next", Kind::Text, KPJson::asText<&KPSearchListModel::next>},
    {"previous", Kind::Any, KPJson::asText<&KPSearchListModel::previous>},
    {"results", Kind::List, readHits},
    {"no_results", Kind::List, readSuggestions},
};

// The elements of a list a row can show; whether any was left out.
QJsonArray showable(const QJsonValue& list, bool (*isShowableRow)(const QJsonValue&), bool* leftOut)
{
    // The flag is set but not cleared here, so one variable can collect the outcome of several
    // calls; the caller must start it at false.
    QJsonArray kept;
    for (const QJsonValue& row : arrayOf(list)) {
        if (isShowableRow(row))
            kept.append(row);
        else
            *leftOut = true;
    }
    return kept;
}

}  // namespace

// Starts from a default record and does not judge the result; isShowableHit() does that, by
// calling this.
KPSearchInfoModel KPSearchInfoModel::initWithDic(const QJsonObject& parameters)
{
    KPSearchInfoModel hit;
    KPJson::read(hit, parameters, kHitFields);
    return hit;
}

KPSearchInfoModel KPSearchInfoModel::initWithNoResultDic(const QJsonObject& parameters)
{
    KPSearchInfoModel suggestion;
    KPJson::read(suggestion, parameters, kSuggestionFields);
    return suggestion;
}

bool KPSearchInfoModel::isShowableHit(const QJsonValue& value)
{
    // The kinds are tested first, and a record is built just when they fit. That record serves the
    // test and is then discarded; the page builds its own later.
    return value.isObject() && KPJson::hasKinds(value.toObject(), kHitFields)
           && isShowable(initWithDic(value.toObject()));
}

bool KPSearchInfoModel::isShowableSuggestion(const QJsonValue& value)
{
    // Follows the same steps as isShowableHit() but with the suggestion table, because the two
    // differ in how people and genres are sent.
    return value.isObject() && KPJson::hasKinds(value.toObject(), kSuggestionFields)
           && isShowable(initWithNoResultDic(value.toObject()));
}

KPSearchListModel::KPSearchListModel(const QJsonObject& data)
{
    KPJson::read(*this, data, kPageFields);
}

std::optional<KPSearchListModel> KPSearchListModel::read(const QJsonValue& reply)
{
    if (!KPAFDataSource::statusIs200(reply))
        return std::nullopt;
    // A reply that is no object acts as an empty one, so "data" is then undefined and the next
    // test refuses it.
    const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
    if (!data.isObject() || !KPJson::hasKinds(data.toObject(), kPageFields))
        return std::nullopt;
    // A copy to work on: its lists are replaced below while the reply keeps its own.
    QJsonObject sound = data.toObject();
    bool leftOut = false;
    // With three hits, one of them with album_id 0, two are kept and the page is returned. If all
    // three fail and no suggestion is left, the result is nothing; if both lists arrive empty,
    // leftOut stays false and an empty page is returned.
    const QJsonArray hits =
        showable(sound.value(QLatin1StringView("results")), KPSearchInfoModel::isShowableHit, &leftOut);
    const QJsonArray suggestions =
        showable(sound.value(QLatin1StringView("no_results")), KPSearchInfoModel::isShowableSuggestion, &leftOut);
    // A reply emptied that way is no word of the service that nothing matched.
    if (leftOut && hits.isEmpty() && suggestions.isEmpty())
        return std::nullopt;
    // The filtered lists take the place of the sent ones before the page is built, since its
    // constructor takes every object it finds. The count keeps the sent value, so it can exceed
    // the rows kept.
    sound.insert(QStringLiteral("results"), hits);
    sound.insert(QStringLiteral("no_results"), suggestions);
    return KPSearchListModel(sound);
}

// The direction of the trend comes from the key "status". The rank stays 0 until
// KPSearchHotWordView gives the word its row.
KPSearchHotModel::KPSearchHotModel(const QJsonObject& parameters)
    : name(KPJson::text(parameters, QLatin1StringView("name")))
    , trend(KPJson::flag(parameters, QLatin1StringView("status")))
{
}
