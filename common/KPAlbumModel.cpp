/*
 * Turns one album object of the catalogue API into a KPAlbumModel and derives the texts and lists
 * that views show from it. One table pairs each JSON key with the kinds it must have and the
 * reader that fills its member; the constructor and readForPage both work from that table.
 * readForPage tests the raw JSON first, then builds the album, then tests the parsed id and name.
 * The remaining methods compute from the filled members, and serializeCelebritys also stores its
 * answer in the record, so directors and stars must be final before its first call.
 */
#include "common/KPAlbumModel.h"

#include "service/KPJson.h"
#include "service/KPUtility.h"

namespace {

// Nothing is put in place of a break: "one\r\ntwo" becomes "onetwo". Carriage returns and line
// feeds are removed separately, so either alone is handled as well as the pair.
QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

// The list comes in by value, so the flag is set on this function's own copy and the caller's list
// keeps its people as they were.
QList<KPCelebrity> asDirectors(QList<KPCelebrity> people)
{
    // The loop variable has to be a reference; with a plain copy the flag would be set on a
    // temporary and lost.
    for (KPCelebrity& person : people)
        person.is_director = true;
    return people;
}

using Kind = KPJson::Kind;

void readIntro(KPAlbumModel& album, const QJsonValue& value)
{
    album.intro = withoutLineBreaks(KPJson::text(value));
}

// A reader of its own, because the JSON of a person does not say that they are a director. The
// generic record reader used for stars would leave is_director false.
void readDirectors(KPAlbumModel& album, const QJsonValue& value)
{
    // A value that is not an array counts as an empty one, so directors ends up empty instead of
    // keeping an earlier list.
    album.directors = asDirectors(KPJson::records<KPCelebrity>(value.isArray() ? value.toArray() : QJsonArray()));
}

// Read in this order. The first kind is checked wherever an album is read (the fields
// the home page's rows show); the page kind, where the album's own page reads it from
// its reply (the fields its title, details and introduction show, and the ids its
// requests carry; its name, introduction and backdrop only as texts that came as
// texts). Whatever else a field holds is read by its rule.
constexpr KPJson::Field<KPAlbumModel> kFields[] = {
    {"album_id", Kind::Number, KPJson::asText<&KPAlbumModel::album_id>},
    {"name", Kind::Text, KPJson::asText<&KPAlbumModel::name>, Kind::String},
    {"alias_name", Kind::Any, KPJson::asText<&KPAlbumModel::alias_name>},
    {"english_name", Kind::Any, KPJson::asText<&KPAlbumModel::english_name>},
    {"sub_name", Kind::Any, KPJson::asText<&KPAlbumModel::sub_name>},
    {"search_name", Kind::Any, KPJson::asText<&KPAlbumModel::search_name>},
    {"recommend_words", Kind::Any, KPJson::asText<&KPAlbumModel::recommend_words>},
    {"release_date", Kind::Any, KPJson::asText<&KPAlbumModel::release_date>},
    {"exclusive", Kind::Any, KPJson::asFlag<&KPAlbumModel::exclusive>},
    {"short_intro", Kind::Any, KPJson::asText<&KPAlbumModel::short_intro>},
    {"play_count", Kind::Any, KPJson::asText<&KPAlbumModel::play_count>},
    {"awards", Kind::Any, KPJson::asText<&KPAlbumModel::awards>},
    {"horz_image", Kind::Any, KPJson::asText<&KPAlbumModel::horz_image>},
    {"horz_image_320x180", Kind::Any, KPJson::asText<&KPAlbumModel::horz_image_320x180>},
    {"horz_image_80x60", Kind::Any, KPJson::asText<&KPAlbumModel::horz_image_80x60>},
    {"horz_image_160x90", Kind::Any, KPJson::asText<&KPAlbumModel::horz_image_160x90>},
    {"horz_image_240x135", Kind::Any, KPJson::asText<&KPAlbumModel::horz_image_240x135>},
    {"horz_image_120x68", Kind::Any, KPJson::asText<&KPAlbumModel::horz_image_120x68>},
    {"focus_image", Kind::Text, KPJson::asText<&KPAlbumModel::focus_image>},
    {"vert_image", Kind::Any, KPJson::asText<&KPAlbumModel::vert_image>},
    {"vert_image_120x165", Kind::Any, KPJson::asText<&KPAlbumModel::vert_image_120x165>},
    {"vert_image_240x330", Kind::Text, KPJson::asText<&KPAlbumModel::vert_image_240x330>},
    {"vert_image_80x110", Kind::Any, KPJson::asText<&KPAlbumModel::vert_image_80x110>},
    {"vert_image_480x660", Kind::Any, KPJson::asText<&KPAlbumModel::vert_image_480x660>},
    {"background_image", Kind::Any, KPJson::asText<&KPAlbumModel::background_image>},
    {"is_trailer", Kind::Any, KPJson::asFlag<&KPAlbumModel::is_trailer>},
    {"trailer_aid", Kind::Any, KPJson::asText<&KPAlbumModel::trailer_aid>},
    {"trailer_vid", Kind::Any, KPJson::asText<&KPAlbumModel::trailer_vid>},
    {"area_id", Kind::Any, KPJson::asText<&KPAlbumModel::area_id>},
    {"area_name", Kind::Any, KPJson::asText<&KPAlbumModel::area_name>},
    {"language_id", Kind::Any, KPJson::asText<&KPAlbumModel::language_id>},
    {"language_name", Kind::Any, KPJson::asText<&KPAlbumModel::language_name>},
    {"copyright_id", Kind::Any, KPJson::asText<&KPAlbumModel::copyright_id>},
    {"kis_id", Kind::Any, KPJson::asText<&KPAlbumModel::kis_id>},
    {"has_super", Kind::Any, KPJson::asFlag<&KPAlbumModel::has_super>},
    {"has_org", Kind::Any, KPJson::asFlag<&KPAlbumModel::has_org>},
    {"update_time", Kind::Any, KPJson::asText<&KPAlbumModel::update_time>},
    {"create_time", Kind::Any, KPJson::asText<&KPAlbumModel::create_time>},
    {"season", Kind::Any, KPJson::asText<&KPAlbumModel::season>},
    {"episode_count", Kind::Any, KPJson::asText<&KPAlbumModel::episode_count>},
    {"latest_update_tip", Kind::Any, KPJson::asText<&KPAlbumModel::latest_update_tip>},
    {"latest_video_count", Kind::Any, KPJson::asText<&KPAlbumModel::latest_video_count>, Kind::Number},
    {"ip_limit", Kind::Any, KPJson::asFlag<&KPAlbumModel::ip_limit>},
    {"is_download", Kind::Any, KPJson::asText<&KPAlbumModel::is_download>},
    {"copyright_start_time", Kind::Any, KPJson::asText<&KPAlbumModel::copyright_start_time>},
    {"copyright_end_time", Kind::Any, KPJson::asText<&KPAlbumModel::copyright_end_time>},
    {"origin_album_url", Kind::Any, KPJson::asText<&KPAlbumModel::origin_album_url>},
    {"douban_id", Kind::Any, KPJson::asText<&KPAlbumModel::douban_id>},
    {"douban_score", Kind::Any, KPJson::asScore<&KPAlbumModel::douban_score>},
    {"imdb_score", Kind::Number, KPJson::asScore<&KPAlbumModel::imdb_score>},
    {"update_notification", Kind::Any, KPJson::asText<&KPAlbumModel::update_notification>},
    {"suitable_age", Kind::Any, KPJson::asText<&KPAlbumModel::suitable_age>},
    {"type", Kind::Number, KPJson::asText<&KPAlbumModel::type>},
    {"year", Kind::Any, KPJson::asText<&KPAlbumModel::year>, Kind::Text},
    {"top_category_id", Kind::Any, KPJson::asInteger<&KPAlbumModel::top_category_id>, Kind::Number},
    {"runtime_sec", Kind::Any, KPJson::asText<&KPAlbumModel::runtime_sec>, Kind::Number},
    {"score", Kind::Any, KPJson::asScore<&KPAlbumModel::score>},
    {"series_id", Kind::Any, KPJson::asText<&KPAlbumModel::series_id>, Kind::Text},
    {"background_image_vertical_640x1136", Kind::Any, KPJson::asText<&KPAlbumModel::background_image_vertical_640x1136>,
     Kind::String},
    {"intro", Kind::Any, readIntro, Kind::String},
    {"pay_type", Kind::Any, KPJson::asArray<&KPAlbumModel::pay_type>},
    {"categories", Kind::Any, KPJson::asRecords<&KPAlbumModel::categories>, Kind::List},
    {"stars", Kind::Any, KPJson::asRecords<&KPAlbumModel::stars>, Kind::List},
    {"directors", Kind::Any, readDirectors, Kind::List},
    {"companies", Kind::Any, KPJson::asRecords<&KPAlbumModel::companies>, Kind::List},
    {"editor_recommends", Kind::Any, KPJson::asRecords<&KPAlbumModel::editor_recommends>, Kind::List},
};

}  // namespace

// The members take their defaults before the body runs, so runtime_sec starts out null and
// top_category_id starts at 0 until the table's readers assign them.
KPAlbumModel::KPAlbumModel(const QJsonObject& parameters)
{
    KPJson::read(*this, parameters, fields());
}

// The span points into the constant table, which lives as long as the program, so callers may keep
// it without copying.
std::span<const KPJson::Field<KPAlbumModel>> KPAlbumModel::fields()
{
    return kFields;
}

std::optional<KPAlbumModel> KPAlbumModel::readForPage(const QJsonValue& data)
{
    // The kinds must be tested on the raw JSON: once parsed, a number and a string both end up as
    // text and can no longer be told apart. isObject() comes first because toObject() turns any
    // other value into an empty object.
    if (!data.isObject() || !KPJson::hasPageKinds(data.toObject(), fields()))
        return std::nullopt;
    KPAlbumModel album(data.toObject());
    // A title of blanks, or no id for the page's requests, is no album to show.
    if (album.album_id.trimmed().isEmpty() || album.name.trimmed().isEmpty())
        return std::nullopt;
    // Trimming served only the test above; a name such as " Film " is returned with its blanks.
    return album;
}

// The separator goes in only when another category follows: A, B and C with "/" give "A/B/C", and
// a single category gives just its name. A category with an empty name still gets its separator.
QString KPAlbumModel::serializeCategorysWithSpacing(const QString& separator) const
{
    QString out = QStringLiteral("");
    for (qsizetype i = 0; i < categories.size(); ++i) {
        out += categories.at(i).name;
        if (i + 1 < categories.size())
            out += separator;
    }
    return out;
}

// Not const, because the first call stores the list. With director D and stars S (chief) and T
// (not chief) the result is D, S. Nobody is filtered out as a duplicate, so a director who is also
// a chief star is listed twice.
QList<KPCelebrity> KPAlbumModel::serializeCelebritys()
{
    // The test is whether a list was stored, not whether it has people, so an empty result is also
    // computed only once.
    if (celebritys)
        return *celebritys;
    QList<KPCelebrity> people = directors;
    for (const KPCelebrity& star : stars) {
        if (star.is_chief)
            people.append(star);
    }
    // The stored list travels with copies of the record and takes part in its ==, so a record that
    // has been asked can differ from an otherwise equal one that has not.
    celebritys = people;
    return people;
}

QString KPAlbumModel::formatRuntime() const
{
    // Null means never set, which is not the same as empty: an empty but non-null text goes on to
    // the conversion below. A text of "5400" is 5400 seconds and reads "1:30:00".
    if (runtime_sec.isNull())
        return QStringLiteral("-:--:--");
    return KPUtility::stringByRuntime(KPJson::integerValue(runtime_sec));
}

QString KPAlbumModel::displayFirstCompanie() const
{
    // first() must not be called on an empty list, hence the test before it.
    return companies.isEmpty() ? QStringLiteral("") : companies.first().short_name;
}

bool KPAlbumModel::isDisplayEpisode() const
{
    // An album whose category was never read keeps 0 and so counts as one without episodes.
    return top_category_id == 2 || top_category_id == 16;
}
