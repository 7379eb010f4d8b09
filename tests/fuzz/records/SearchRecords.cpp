// The search and filter records: a search page, hits and suggestions, hot words, the
// filter groups with their archive form, and the filtered list's rows of two.

#include "tests/fuzz/FuzzRecordSet.h"

#include "platform/foundation/KeyedArchive.h"
#include "search/KPRetrievalModel.h"
#include "search/KPRetrievalTableModel.h"
#include "search/KPSearchListModel.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

void build(const QJsonValue& value, bool thorough)
{
    const QJsonObject object = value.toObject();

    const KPSearchListModel page(object);
    for (const KPSearchInfoModel& hit : page.resultsArray) {
        if (hit.name.isNull() || hit.imdb_score.isEmpty())
            __builtin_trap();
    }
    for (const KPSearchInfoModel& suggestion : page.no_resultsArray) {
        if (suggestion.name.isNull() || suggestion.series_id != 0 || !suggestion.nameHlArray.isEmpty())
            __builtin_trap();
    }
    (void)KPSearchHotModel(object);

    const KPRetrievalTableModel list(object);
    const qsizetype albums = object.value(QLatin1StringView("results")).toArray().size();
    if (list.retrievalCellArray.size() > (albums + 1) / 2)
        __builtin_trap();
    for (const KPRetrievalCellModel& row : list.retrievalCellArray) {
        if (row.leftModel.imdb.isEmpty() || row.leftModel.album_id.isEmpty())
            __builtin_trap();
    }

    // The groups of "results", or the value itself when it is the array.
    const QJsonArray groups = value.isArray() ? value.toArray() : object.value(QLatin1StringView("results")).toArray();
    const KPRetrievalModel conditions(groups);
    for (const KPRetrievalListModel& group : conditions.retrievalListArray) {
        // Ids ascend, and the values without one come last.
        for (qsizetype i = 1; i < group.retrievalInfoArray.size(); ++i) {
            const auto& before = group.retrievalInfoArray.at(i - 1).retrievalID;
            const auto& after = group.retrievalInfoArray.at(i).retrievalID;
            if ((!before && after) || (before && after && *before > *after))
                __builtin_trap();
        }
    }
    if (!thorough)
        return;
    // The archive keeps texts up to a NUL character, as property lists do.
    for (const KPRetrievalListModel& group : conditions.retrievalListArray) {
        bool nul = group.titlekey.contains(QChar(0)) || group.titleName.contains(QChar(0));
        for (const KPRetrievalInfoModel& item : group.retrievalInfoArray)
            nul = nul || item.retrievalName.contains(QChar(0));
        if (nul)
            return;
    }
    const std::optional<QVariantMap> archive = platform::KeyedArchive::decode(platform::KeyedArchive::encode(conditions.encode()));
    if (!archive)
        __builtin_trap();
    const std::optional<KPRetrievalModel> restored = KPRetrievalModel::decode(*archive);
    if (!restored || *restored != conditions)
        __builtin_trap();
}

const fuzzrecords::Register registration(build);

}  // namespace
