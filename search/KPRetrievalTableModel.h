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

    // The page of a list reply when it is sound (an empty list included): status 200
    // and a "data" object whose "results" is a list of objects (a null element counts
    // as missing), each album with its id (not 0) and name and a poster that is an
    // http(s) address or none. Nothing otherwise. Any thread.
    [[nodiscard]] static std::optional<KPRetrievalTableModel> read(const QJsonValue& reply);
    // Whether a list reply may replace the stored one: its page is sound. Any thread.
    [[nodiscard]] static bool isUsableReply(const QJsonValue& reply);
};
