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

    // Leaves out of contents the items the section's row cannot show: one of another
    // kind than the row draws, one without its id or title, one whose picture the page
    // shows is no http(s) address. Answers how many went. Rows without items keep theirs.
    qsizetype leaveOutUnshowableItems();
    // Whether the home page can show the section: a banner or a strip with items, or a
    // plain row with its title (templates 6 and up). A section without a template (0)
    // or of the shelf's template cannot be shown.
    [[nodiscard]] bool isSound() const;
    // Whether it is a row of the table (every section but the banner).
    [[nodiscard]] bool isRow() const { return template_type != TemplateBanner; }
};

struct KPRecommendModel final {
    // "data"."sections"; nothing when the reply has no "data" object.
    std::optional<QList<KPSectionModel>> sectionArray;

    KPRecommendModel() = default;
    explicit KPRecommendModel(const QJsonObject& parameters);

    // The records of a channel reply, or nothing when it cannot be used: the envelope
    // is not normal, "data" is no object, a list the page reads ("sections", a
    // section's "contents") is no list of objects (a null element counts as missing), a
    // field the page reads has a wrong type (KPJson::Kind), the "filter_condition" of a
    // section whose "more" opens the filter page is no object, or rows were left out and
    // none remains. An item a row cannot show is left out of it, and a section left
    // with nothing to show is left out of the records. Any thread.
    [[nodiscard]] static std::optional<KPRecommendModel> read(const QJsonValue& reply);
    // Whether the records hold a row of the table.
    [[nodiscard]] bool hasRows() const;
    // Whether a channel reply may replace the stored page: its records are sound and
    // hold a row. Any thread.
    [[nodiscard]] static bool isUsableReply(const QJsonValue& reply);
};
