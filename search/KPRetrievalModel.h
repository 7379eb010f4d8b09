#pragma once
// The filter conditions (every group with its values, as the service sends them and
// as they are kept on the device), one selected value per group (a slot), and the
// presets with which another screen opens the filter page. Values; main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class KPRetrievalLabel;

// One value of a group.
struct KPRetrievalInfoModel final {
    QString retrievalName;
    std::optional<qint64> retrievalID;  // none when the service sent no whole number

    bool operator==(const KPRetrievalInfoModel&) const = default;
};

// One group: its key in the query, its name and its values by ascending id, those
// without an id last in the order sent.
struct KPRetrievalListModel final {
    QString titlekey;
    QString titleName;  // kept and stored, shown nowhere
    QList<KPRetrievalInfoModel> retrievalInfoArray;

    KPRetrievalListModel() = default;
    // From one group object of the conditions reply.
    explicit KPRetrievalListModel(const QJsonObject& parameters);

    bool operator==(const KPRetrievalListModel&) const = default;
};

// Every group, in the order of the reply, which is the order of the panel rows, the
// slots and the query.
struct KPRetrievalModel final {
    QList<KPRetrievalListModel> retrievalListArray;

    KPRetrievalModel() = default;
    // From "data"."results"; elements that are not objects are skipped.
    explicit KPRetrievalModel(const QJsonArray& groups);

    // The keyed-archive form of the conditions file, and back; nullopt when the
    // archive is not one of conditions.
    [[nodiscard]] QVariantMap encode() const;
    [[nodiscard]] static std::optional<KPRetrievalModel> decode(const QVariantMap& archive);

    bool operator==(const KPRetrievalModel&) const = default;
};

// One slot: the value selected in a group.
struct KPRetrievalSelModel final {
    QString listKey;
    QString itemID;     // decimal text of the value's id; empty for a value without one
    QString text;
    qint64 listIndex = 0;
    qint64 itemIndex = 0;
    qint64 tag = 0;     // the value's running number over all groups, from 1

    KPRetrievalSelModel() = default;
    // The slot of the value a panel label shows.
    explicit KPRetrievalSelModel(const KPRetrievalLabel& label);

    bool operator==(const KPRetrievalSelModel&) const = default;
};

// Presets: for each group named, its key and the value id (only listKey and itemID set).
struct KPRetrievalVCModel final {
    QList<KPRetrievalSelModel> retrievalSelArray;
};
