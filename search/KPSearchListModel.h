#pragma once
// The records of the title search: one page of the search reply (hits, or suggestions
// when nothing matched), one hit or suggestion, and one hot word. Values built from
// the replies by the search logic; main thread.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct KPSearchInfoModel final {
    qint64 album_id = 0;
    qint64 series_id = 0;  // hits only
    QString name;
    QString english_name;
    QString vert_image;          // hits only
    QString vert_image_80x110;   // hits only
    QString vert_image_120x165;  // hits only
    QString vert_image_240x330;
    QString vert_image_480x660;  // hits only
    QString imdb_score;          // a hit's "%.1f"; a suggestion's text as sent
    QString year;
    QString latest_update_tip;   // hits only
    QStringList nameHlArray;     // parts of name to colour, hits only
    QStringList enNameHlArray;   // parts of english_name to colour, hits only
    QStringList actorArray;
    QStringList categoryArray;

    // A hit of "results", and a suggestion of "no_results" (its people and genres are
    // objects with a "name").
    [[nodiscard]] static KPSearchInfoModel initWithDic(const QJsonObject& parameters);
    [[nodiscard]] static KPSearchInfoModel initWithNoResultDic(const QJsonObject& parameters);
    // Whether a row can show a hit or a suggestion: an object whose fields a row shows
    // are of their kinds (KPJson::Kind), with an album id above 0, a name that is not
    // blank, and no poster or one at an http(s) address.
    [[nodiscard]] static bool isShowableHit(const QJsonValue& value);
    [[nodiscard]] static bool isShowableSuggestion(const QJsonValue& value);
};

struct KPSearchListModel final {
    qint64 count = 0;
    QString next;      // absolute address of the following page; empty on the last
    QString previous;  // kept, not used
    QList<KPSearchInfoModel> resultsArray;
    QList<KPSearchInfoModel> no_resultsArray;

    KPSearchListModel() = default;
    // From the reply's "data", every object of its lists taken.
    explicit KPSearchListModel(const QJsonObject& data);

    // The page of a search reply, or nothing when the reply is no answer: a status other
    // than 200, "data" no object, a field of the page of a wrong kind ("count" no
    // number, "next" no text, a list no list), or hits and suggestions left out and none
    // left. A hit or suggestion a row cannot show is left out; a reply the service sends
    // without any is a page with nothing found.
    [[nodiscard]] static std::optional<KPSearchListModel> read(const QJsonValue& reply);
};

struct KPSearchHotModel final {
    QString name;
    bool trend = false;  // rising
    qint64 rank = 0;     // from 1, given by the list that shows the word

    KPSearchHotModel() = default;
    explicit KPSearchHotModel(const QJsonObject& parameters);
};
