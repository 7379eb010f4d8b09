#pragma once
// The home channel's records: the channel reply (KPRecommendModel), an ordered list of
// catalogue sections (KPSectionModel), each with its template, title, "more" link,
// filter condition and contents (album and special-topic records). Values built once
// from the decoded reply, on any thread (the start builds them on a worker); plain
// values, handed over by copy.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

struct KPSectionModel final {
    // template_type values.
    enum Template : int {
        TemplateBanner = 1,
        TemplateSpecialTopic = 2,
        TemplatePoster = 3,
        TemplateRanking = 4,
        TemplateMyMovies = 5,
    };
    // more_type values (acted on only when has_more is set).
    enum MoreType : int {
        MoreWebPage = 1,
        MoreColumn = 2,
        MoreFilter = 3,
    };

    QString section_id;
    QString name;
    QString alias;
    int template_type = 0;
    // KPAlbumModel ("type" 1) and KPSpecialTopicModel ("type" 3) items, in the
    // reply's order; elements of other types are dropped.
    QVariantList contents;
    QString gid;  // the id of the section's column list
    bool has_more = false;
    int more_type = 0;
    QString more_url;
    // "filter_condition" unchanged (undefined when missing): filter group key to value id.
    QJsonValue filterDic;

    KPSectionModel() = default;
    explicit KPSectionModel(const QJsonObject& parameters);
};

struct KPRecommendModel final {
    // "data"."sections"; nothing when the reply has no "data" object.
    std::optional<QList<KPSectionModel>> sectionArray;

    KPRecommendModel() = default;
    explicit KPRecommendModel(const QJsonObject& parameters);

    // Whether a channel reply is one the home page can show: a normal envelope whose
    // "data" holds at least one section. Any thread.
    [[nodiscard]] static bool isUsableReply(const QJsonValue& reply);
};
