#pragma once
// The my-films shelf of the signed-in user: up to three groups of films ("history"
// watched, "pend" to watch, "recommend" recommended), each kept only when the service
// counts at least one film in it. Values built once from the decoded reply, on any
// thread.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct KPMyMovieModel final {
    QString aid;  // the album id
    QString vid;
    QString name;
    int type = 0;
    int episode_count = 0;
    int episode_latest = 0;
    int episode_now = 0;
    QString imdb_score;  // the value's text, not reformatted
    int episode_time_length = 0;
    int episode_time_position = 0;
    qint64 expire_time = 0;  // a timestamp: kept whole, never cut to 32 bits
    QString ver_big_pic;
    QString vert_image_240x330;  // the poster the shelf shows

    KPMyMovieModel() = default;
    explicit KPMyMovieModel(const QJsonObject& parameters);

    bool operator==(const KPMyMovieModel&) const = default;
};

// One group of the shelf under its key.
struct KPMyMovieGroup final {
    QString key;
    QList<KPMyMovieModel> films;

    bool operator==(const KPMyMovieGroup&) const = default;
};
// The shelf's groups in the order they are shown: "history", "pend", "recommend".
using KPMyMoviesDic = QList<KPMyMovieGroup>;

struct KPMyMovieListModel final {
    static constexpr int kTemplateType = 5;
    static constexpr char kHistory[] = "history";
    static constexpr char kPend[] = "pend";
    static constexpr char kRecommend[] = "recommend";

    // Nothing when the reply has no "data" object.
    std::optional<KPMyMoviesDic> myMoviesDic;
    int template_type = 0;  // 5 with "data", else 0
    QString name;  // "我的片单" with "data", else null

    KPMyMovieListModel() = default;
    explicit KPMyMovieListModel(const QJsonObject& parameters);

    // The films of a group, or null when the shelf has no such group.
    [[nodiscard]] const QList<KPMyMovieModel>* group(const QString& key) const;

    // The records of a shelf reply, or nothing when it cannot be used: a status other
    // than 200, "data" no object, a group no object, a group's films no list of objects
    // (a null element counts as missing), a field the shelf reads of a wrong type
    // (KPJson::Kind, the same checks as the home channel's), or films left out and no
    // group left. A film the shelf cannot show (without its album id or name, or with a
    // poster that is no http(s) address) is left out, and a group left without films
    // with it; a shelf the service sends without groups is an empty one. Any thread.
    [[nodiscard]] static std::optional<KPMyMovieListModel> read(const QJsonValue& reply);
    // Whether a shelf reply may replace the stored one: its records are sound. Any thread.
    [[nodiscard]] static bool isUsableReply(const QJsonValue& reply);
};
