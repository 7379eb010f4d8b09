/*
 * Converts the filter conditions between the service's JSON, the groups held in memory and the
 * keyed-archive map kept on the device, and copies a panel label into a slot. Reading JSON is
 * lenient and skips a group of the wrong shape, while decode refuses the whole archive for one bad
 * entry. Both ways in pass each group's values through sortById, so fetched and stored conditions
 * follow the same order by id.
 */
#include "search/KPRetrievalModel.h"

#include "search/KPRetrievalLabel.h"
#include "service/KPArchiveText.h"
#include "service/KPJson.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>

namespace {

// These names are the stored format, written by encode and looked up by decode. Changing the model
// class makes decode refuse files already on the device; changing the id key makes their values
// come back without ids. The list and info classes are written but not checked on reading.
constexpr char kClassKey[] = "$class";
constexpr char kModelClass[] = "KPRetrievalModel";
constexpr char kListClass[] = "KPRetrievalListModel";
constexpr char kInfoClass[] = "KPRetrievalInfoModel";
constexpr char kListArrayKey[] = "retrievalListArray";
constexpr char kTitleKey[] = "titlekey";
constexpr char kTitleNameKey[] = "titleName";
constexpr char kInfoArrayKey[] = "retrievalInfoArray";
constexpr char kNameKey[] = "retrievalName";
constexpr char kIdKey[] = "retrievalID";

// 12 and 12.0 both give 12; 12.5, the text "12" and null give none.
std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Beyond 2^53 a double no longer names one integer.
    constexpr double kExact = 9007199254740992.0;
    // The range is tested before the cast, because converting a double that qint64 can't hold is
    // undefined.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kExact)
        return std::nullopt;
    return qint64(number);
}

std::optional<qint64> archivedId(const QVariant& value)
{
    // The stored type decides, not whether the value could be converted: a text "12" or a missing
    // entry gives none.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        // The archive keeps negative integers as reals.
        const double number = value.toDouble();
        if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= 9007199254740992.0)
            return qint64(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Ascending ids, values without an id after every value with one.
void sortById(QList<KPRetrievalInfoModel>& values)
{
    std::stable_sort(values.begin(), values.end(), [](const KPRetrievalInfoModel& a, const KPRetrievalInfoModel& b) {
        // Two values without ids compare as equal both ways, as a strict weak ordering requires,
        // and the stable sort keeps them as they stood. Ids 7, none, 3, none become 3, 7, none,
        // none.
        if (!a.retrievalID || !b.retrievalID)
            return a.retrievalID.has_value() && !b.retrievalID.has_value();
        return *a.retrievalID < *b.retrievalID;
    });
}

}  // namespace

KPRetrievalListModel::KPRetrievalListModel(const QJsonObject& parameters)
    : titlekey(KPJson::text(parameters, QLatin1StringView("key")))
    , titleName(KPJson::text(parameters, QLatin1StringView("name")))
{
    const QJsonObject items = KPJson::object(parameters, QLatin1StringView("items"));
    // QJsonObject hands out its members in key order, so the names decide between equal ids after
    // the sort.
    for (auto it = items.constBegin(); it != items.constEnd(); ++it)
        retrievalInfoArray.append({it.key(), wholeNumber(it.value())});
    sortById(retrievalInfoArray);
}

KPRetrievalModel::KPRetrievalModel(const QJsonArray& groups)
{
    for (const QJsonValue& group : groups) {
        if (group.isObject())
            retrievalListArray.append(KPRetrievalListModel(group.toObject()));
    }
}

QVariantMap KPRetrievalModel::encode() const
{
    QVariantList lists;
    for (const KPRetrievalListModel& group : retrievalListArray) {
        QVariantList values;
        for (const KPRetrievalInfoModel& value : group.retrievalInfoArray) {
            QVariantMap item{{QLatin1String(kClassKey), QLatin1String(kInfoClass)},
                             {QLatin1String(kNameKey), value.retrievalName}};
            // A value without an id gets no entry at all; decode then finds an invalid variant
            // there and archivedId turns it back into none.
            if (value.retrievalID)
                item.insert(QLatin1String(kIdKey), *value.retrievalID);
            values.append(item);
        }
        lists.append(QVariantMap{{QLatin1String(kClassKey), QLatin1String(kListClass)},
                                 {QLatin1String(kTitleKey), group.titlekey},
                                 {QLatin1String(kTitleNameKey), group.titleName},
                                 {QLatin1String(kInfoArrayKey), values}});
    }
    return {{QLatin1String(kClassKey), QLatin1String(kModelClass)}, {QLatin1String(kListArrayKey), lists}};
}

std::optional<KPRetrievalModel> KPRetrievalModel::decode(const QVariantMap& archive)
{
    // A missing class entry reads as empty text, so an empty map is refused here too.
    if (archive.value(QLatin1String(kClassKey)).toString() != QLatin1String(kModelClass))
        return std::nullopt;
    const QVariant lists = archive.value(QLatin1String(kListArrayKey));
    if (lists.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    KPRetrievalModel model;
    for (const QVariant& entry : lists.toList()) {
        // One bad entry gives up the groups already read: callers get a complete model or none.
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap list = entry.toMap();
        KPRetrievalListModel group;
        group.titlekey = kparchive::text(list, QLatin1String(kTitleKey));
        group.titleName = kparchive::text(list, QLatin1String(kTitleNameKey));
        const QVariant values = list.value(QLatin1String(kInfoArrayKey));
        // A group without this entry is accepted and has no values, since an invalid variant gives
        // an empty list; an entry of another type refuses the archive.
        if (values.isValid() && values.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        for (const QVariant& value : values.toList()) {
            if (value.typeId() != QMetaType::QVariantMap)
                return std::nullopt;
            const QVariantMap item = value.toMap();
            group.retrievalInfoArray.append(
                {kparchive::text(item, QLatin1String(kNameKey)), archivedId(item.value(QLatin1String(kIdKey)))});
        }
        // A file written by hand or by an older build may be in any order.
        sortById(group.retrievalInfoArray);
        model.retrievalListArray.append(group);
    }
    return model;
}

// The slot holds its own copies, so it stays usable after the label is gone.
KPRetrievalSelModel::KPRetrievalSelModel(const KPRetrievalLabel& label)
    : listKey(label.listKey())
    , itemID(label.itemID())
    , text(label.text())
    , listIndex(label.listIndex())
    , itemIndex(label.itemIndex())
    , tag(label.tag())
{
}
