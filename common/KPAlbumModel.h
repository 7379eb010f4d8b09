#pragma once
// The album record: one film or series of the catalogue, the same record wherever
// albums appear (sections, columns, topic pages, related and series lists, the album
// page). Built from one album object of the catalogue API; every field holds a value
// after parsing. A value, never stored; main thread.

#include "common/KPCelebrity.h"
#include "common/KPCompanies.h"
#include "common/KPEditorRecommend.h"
#include "service/KPCategory.h"
#include "service/KPJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <span>

struct KPAlbumModel final {
    QString album_id;
    QString name;
    QString alias_name;
    QString english_name;
    QString sub_name;
    QString search_name;
    QString recommend_words;
    QString release_date;
    bool exclusive = false;
    QString short_intro;
    QString play_count;
    QString awards;  // text after parsing, whatever the reply held
    QString horz_image;
    QString horz_image_320x180;
    QString horz_image_80x60;
    QString horz_image_160x90;
    QString horz_image_240x135;
    QString horz_image_120x68;
    QString focus_image;
    QString vert_image;
    QString vert_image_120x165;
    QString vert_image_240x330;
    QString vert_image_80x110;
    QString vert_image_480x660;
    QString background_image;
    bool is_trailer = false;
    QString trailer_aid;
    QString trailer_vid;
    QString area_id;
    QString area_name;
    QString language_id;
    QString language_name;
    QString copyright_id;
    QString kis_id;
    bool has_super = false;
    bool has_org = false;
    QString update_time;
    QString create_time;
    QString season;
    QString episode_count;
    QString latest_update_tip;
    QString latest_video_count;
    bool ip_limit = false;
    QString is_download;  // text, not a flag
    QString copyright_start_time;
    QString copyright_end_time;
    QString origin_album_url;
    QString douban_id;
    QString douban_score;  // "%.1f"
    QString imdb_score;  // "%.1f"
    QString update_notification;
    QString suitable_age;
    QString type;
    QString year;
    qint64 top_category_id = 0;
    QString runtime_sec;  // seconds as text; null until set (formatRuntime)
    QString score;  // "%.1f"
    QString series_id;
    QString background_image_vertical_640x1136;
    QString intro;  // line breaks removed
    QJsonArray pay_type;  // the JSON elements as they are
    QList<KPCategory> categories;
    QList<KPCelebrity> stars;
    QList<KPCelebrity> directors;  // each with is_director set
    QList<KPCompanies> companies;
    QList<KPEditorRecommend> editor_recommends;
    // Filled by the first serializeCelebritys(); absent until then.
    std::optional<QList<KPCelebrity>> celebritys;

    KPAlbumModel() = default;
    explicit KPAlbumModel(const QJsonObject& parameters);
    // What the constructor reads, key by key, the kind each value must be wherever an
    // album is read, and what the album's own page needs besides (KPJson::Field).
    [[nodiscard]] static std::span<const KPJson::Field<KPAlbumModel>> fields();
    // The album of an album reply's "data" as its own page reads it: the fields of
    // their kinds and page kinds, an id and a name that are not blank; nothing for any
    // other value.
    [[nodiscard]] static std::optional<KPAlbumModel> readForPage(const QJsonValue& data);

    // The names of categories joined by separator ("" without categories).
    [[nodiscard]] QString serializeCategorysWithSpacing(const QString& separator) const;
    // The people to show: every director, then the stars marked chief. Computed once;
    // later changes to directors or stars do not change it.
    QList<KPCelebrity> serializeCelebritys();
    // runtime_sec as "h:mm:ss" ("1:30:00"), or "-:--:--" when never set.
    [[nodiscard]] QString formatRuntime() const;
    // The first company's short name, or "".
    [[nodiscard]] QString displayFirstCompanie() const;
    // Whether the album is shown with episodes (top category 2 or 16).
    [[nodiscard]] bool isDisplayEpisode() const;

    bool operator==(const KPAlbumModel&) const = default;
};
