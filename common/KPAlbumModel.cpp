#include "common/KPAlbumModel.h"

#include "service/KPJson.h"
#include "service/KPUtility.h"

namespace {

QString withoutLineBreaks(QString text)
{
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QList<KPCelebrity> asDirectors(QList<KPCelebrity> people)
{
    for (KPCelebrity& person : people)
        person.is_director = true;
    return people;
}

}  // namespace

// Members are initialised in declaration order, which is the order the keys are read.
KPAlbumModel::KPAlbumModel(const QJsonObject& parameters)
    : album_id(KPJson::text(parameters, QLatin1StringView("album_id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , alias_name(KPJson::text(parameters, QLatin1StringView("alias_name")))
    , english_name(KPJson::text(parameters, QLatin1StringView("english_name")))
    , sub_name(KPJson::text(parameters, QLatin1StringView("sub_name")))
    , search_name(KPJson::text(parameters, QLatin1StringView("search_name")))
    , recommend_words(KPJson::text(parameters, QLatin1StringView("recommend_words")))
    , release_date(KPJson::text(parameters, QLatin1StringView("release_date")))
    , exclusive(KPJson::flag(parameters, QLatin1StringView("exclusive")))
    , short_intro(KPJson::text(parameters, QLatin1StringView("short_intro")))
    , play_count(KPJson::text(parameters, QLatin1StringView("play_count")))
    , awards(KPJson::text(parameters, QLatin1StringView("awards")))
    , horz_image(KPJson::text(parameters, QLatin1StringView("horz_image")))
    , horz_image_320x180(KPJson::text(parameters, QLatin1StringView("horz_image_320x180")))
    , horz_image_80x60(KPJson::text(parameters, QLatin1StringView("horz_image_80x60")))
    , horz_image_160x90(KPJson::text(parameters, QLatin1StringView("horz_image_160x90")))
    , horz_image_240x135(KPJson::text(parameters, QLatin1StringView("horz_image_240x135")))
    , horz_image_120x68(KPJson::text(parameters, QLatin1StringView("horz_image_120x68")))
    , focus_image(KPJson::text(parameters, QLatin1StringView("focus_image")))
    , vert_image(KPJson::text(parameters, QLatin1StringView("vert_image")))
    , vert_image_120x165(KPJson::text(parameters, QLatin1StringView("vert_image_120x165")))
    , vert_image_240x330(KPJson::text(parameters, QLatin1StringView("vert_image_240x330")))
    , vert_image_80x110(KPJson::text(parameters, QLatin1StringView("vert_image_80x110")))
    , vert_image_480x660(KPJson::text(parameters, QLatin1StringView("vert_image_480x660")))
    , background_image(KPJson::text(parameters, QLatin1StringView("background_image")))
    , is_trailer(KPJson::flag(parameters, QLatin1StringView("is_trailer")))
    , trailer_aid(KPJson::text(parameters, QLatin1StringView("trailer_aid")))
    , trailer_vid(KPJson::text(parameters, QLatin1StringView("trailer_vid")))
    , area_id(KPJson::text(parameters, QLatin1StringView("area_id")))
    , area_name(KPJson::text(parameters, QLatin1StringView("area_name")))
    , language_id(KPJson::text(parameters, QLatin1StringView("language_id")))
    , language_name(KPJson::text(parameters, QLatin1StringView("language_name")))
    , copyright_id(KPJson::text(parameters, QLatin1StringView("copyright_id")))
    , kis_id(KPJson::text(parameters, QLatin1StringView("kis_id")))
    , has_super(KPJson::flag(parameters, QLatin1StringView("has_super")))
    , has_org(KPJson::flag(parameters, QLatin1StringView("has_org")))
    , update_time(KPJson::text(parameters, QLatin1StringView("update_time")))
    , create_time(KPJson::text(parameters, QLatin1StringView("create_time")))
    , season(KPJson::text(parameters, QLatin1StringView("season")))
    , episode_count(KPJson::text(parameters, QLatin1StringView("episode_count")))
    , latest_update_tip(KPJson::text(parameters, QLatin1StringView("latest_update_tip")))
    , latest_video_count(KPJson::text(parameters, QLatin1StringView("latest_video_count")))
    , ip_limit(KPJson::flag(parameters, QLatin1StringView("ip_limit")))
    , is_download(KPJson::text(parameters, QLatin1StringView("is_download")))
    , copyright_start_time(KPJson::text(parameters, QLatin1StringView("copyright_start_time")))
    , copyright_end_time(KPJson::text(parameters, QLatin1StringView("copyright_end_time")))
    , origin_album_url(KPJson::text(parameters, QLatin1StringView("origin_album_url")))
    , douban_id(KPJson::text(parameters, QLatin1StringView("douban_id")))
    , douban_score(KPJson::score(parameters, QLatin1StringView("douban_score")))
    , imdb_score(KPJson::score(parameters, QLatin1StringView("imdb_score")))
    , update_notification(KPJson::text(parameters, QLatin1StringView("update_notification")))
    , suitable_age(KPJson::text(parameters, QLatin1StringView("suitable_age")))
    , type(KPJson::text(parameters, QLatin1StringView("type")))
    , year(KPJson::text(parameters, QLatin1StringView("year")))
    , top_category_id(KPJson::integer(parameters, QLatin1StringView("top_category_id")))
    , runtime_sec(KPJson::text(parameters, QLatin1StringView("runtime_sec")))
    , score(KPJson::score(parameters, QLatin1StringView("score")))
    , series_id(KPJson::text(parameters, QLatin1StringView("series_id")))
    , background_image_vertical_640x1136(KPJson::text(parameters, QLatin1StringView("background_image_vertical_640x1136")))
    , intro(withoutLineBreaks(KPJson::text(parameters, QLatin1StringView("intro"))))
    , pay_type(KPJson::array(parameters, QLatin1StringView("pay_type")))
    , categories(KPJson::records<KPCategory>(parameters, QLatin1StringView("categories")))
    , stars(KPJson::records<KPCelebrity>(parameters, QLatin1StringView("stars")))
    , directors(asDirectors(KPJson::records<KPCelebrity>(parameters, QLatin1StringView("directors"))))
    , companies(KPJson::records<KPCompanies>(parameters, QLatin1StringView("companies")))
    , editor_recommends(KPJson::records<KPEditorRecommend>(parameters, QLatin1StringView("editor_recommends")))
{
}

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

QList<KPCelebrity> KPAlbumModel::serializeCelebritys()
{
    if (celebritys)
        return *celebritys;
    QList<KPCelebrity> people = directors;
    for (const KPCelebrity& star : stars) {
        if (star.is_chief)
            people.append(star);
    }
    celebritys = people;
    return people;
}

QString KPAlbumModel::formatRuntime() const
{
    if (runtime_sec.isNull())
        return QStringLiteral("-:--:--");
    return KPUtility::stringByRuntime(KPJson::integerValue(runtime_sec));
}

QString KPAlbumModel::displayFirstCompanie() const
{
    return companies.isEmpty() ? QStringLiteral("") : companies.first().short_name;
}

bool KPAlbumModel::isDisplayEpisode() const
{
    return top_category_id == 2 || top_category_id == 16;
}
