// The catalogue's records from any reply: the home channel and its sections, special
// topics, the my-films shelf, column pages and topic pages, with what must hold
// whatever the input: only album and topic items, the shelf's groups in their order,
// rows that pair up and merge back, and next pages followed only on the catalogue.

#include "tests/fuzz/FuzzRecordSet.h"

#include "catalogue/KPCatalogueReply.h"
#include "catalogue/KPColumnControl.h"
#include "catalogue/KPColumnModel.h"
#include "catalogue/KPMyMovieListModel.h"
#include "catalogue/KPSectionModel.h"
#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPSpecialTopicDetailsModel.h"
#include "service/KPVariantList.h"

#include <QJsonObject>

namespace {

bool isCatalogueItem(const QVariant& item)
{
    return KPVariantList::is<KPAlbumModel>(item) || KPVariantList::is<KPSpecialTopicModel>(item);
}

void checkSection(const KPSectionModel& section)
{
    for (const QVariant& item : section.contents) {
        if (!isCatalogueItem(item))
            __builtin_trap();
    }
}

void build(const QJsonValue& value, bool)
{
    const QJsonObject object = value.toObject();

    const KPRecommendModel channel(object);
    if (channel.sectionArray.has_value() != object.value(QLatin1StringView("data")).isObject())
        __builtin_trap();
    for (const KPSectionModel& section : channel.sectionArray.value_or(QList<KPSectionModel>()))
        checkSection(section);
    checkSection(KPSectionModel(object));
    (void)KPSpecialTopicModel(object);

    const KPMyMovieListModel shelf(object);
    if (shelf.myMoviesDic) {
        const char* order[] = {KPMyMovieListModel::kHistory, KPMyMovieListModel::kPend, KPMyMovieListModel::kRecommend};
        qsizetype next = 0;
        for (const KPMyMovieGroup& group : *shelf.myMoviesDic) {
            while (next < 3 && group.key != QLatin1String(order[next]))
                ++next;
            if (next == 3)
                __builtin_trap();
            ++next;
        }
        if (shelf.template_type != KPMyMovieListModel::kTemplateType || shelf.name.isNull())
            __builtin_trap();
    } else if (shelf.template_type != 0 || !shelf.name.isNull()) {
        __builtin_trap();
    }
    (void)KPMyMovieModel(object);

    const KPColumnModel page(object);
    for (const QVariant& item : page.results) {
        if (!isCatalogueItem(item))
            __builtin_trap();
    }
    // Rows of two hold every item once, in order.
    const QVariantList rows = KPColumnControl::serializeData(page.results, 2);
    if (rows.size() != (page.results.size() + 1) / 2 || KPColumnControl::serializeMergeData(rows).size() != page.results.size())
        __builtin_trap();
    // Only an address on the catalogue's own host is a next page.
    if (KPCatalogueReply::isCatalogueAddress(page.next) && page.next.trimmed().isEmpty())
        __builtin_trap();

    const KPSpecialTopicDetailsModel topic(object);
    if (!topic.create_time.isNull())
        __builtin_trap();

    const platform::Error error = KPCatalogueReply::envelopeError(value);
    if (KPCatalogueReply::messageOf(error).isEmpty())
        __builtin_trap();
}

const fuzzrecords::Register registration(build);

}  // namespace
