#pragma once
// The records of the filtered list: a page (or the whole list once pages are merged)
// in rows of two posters, one row, one poster. Values built from the filter page's
// replies, on any thread.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

struct KPRetrievalPosterModel final {
    QString name;
    QString imdb;       // "%.1f"
    QString postView;   // the poster picture's address
    QString album_id;   // decimal; "0" when missing
    QString series_id;  // kept, not used

    KPRetrievalPosterModel() = default;
    // From one album object of the list.
    explicit KPRetrievalPosterModel(const QJsonObject& album);
};

struct KPRetrievalCellModel final {
    KPRetrievalPosterModel leftModel;
    std::optional<KPRetrievalPosterModel> rightModel;  // none in a last row of one
};

struct KPRetrievalTableModel final {
    qint64 count = 0;  // kept, not used
    QString next;      // the following page's address; empty on the last
    QString previous;  // kept, not used
    QList<KPRetrievalCellModel> retrievalCellArray;

    KPRetrievalTableModel() = default;
    // From the list reply's "data": its albums two to a row, in order.
    explicit KPRetrievalTableModel(const QJsonObject& data);

    // The page of a list reply, or nothing when it cannot be used: a status other than
    // 200, "data" no object, "results" no list of objects (a null element counts as
    // missing), a field the list reads of a wrong type (KPJson::Kind), or albums left
    // out and none left. An album the list cannot show (without its id, 0 included, or
    // name, or with a poster that is no http(s) address) is left out, and the rest make
    // the rows; a list the service sends empty is an empty page. Any thread.
    [[nodiscard]] static std::optional<KPRetrievalTableModel> read(const QJsonValue& reply);
    // Whether a list reply may replace the stored one: its page is sound. Any thread.
    [[nodiscard]] static bool isUsableReply(const QJsonValue& reply);
};
