#include "catalogue/KPSectionModel.h"

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "service/KPVariantList.h"

#include <QJsonArray>

#include <algorithm>

namespace {

QVariantList contentsOf(const QJsonArray& elements)
{
    QVariantList items;
    items.reserve(elements.size());
    for (const QJsonValue& value : elements) {
        if (!value.isObject())
            continue;
        const QJsonObject element = value.toObject();
        switch (KPJson::int32(element, QLatin1StringView("type"))) {
        case 1:
            items.append(KPVariantList::item(KPAlbumModel(element)));
            break;
        case 3:
            items.append(KPVariantList::item(KPSpecialTopicModel(element)));
            break;
        default:
            break;
        }
    }
    return items;
}

}  // namespace

KPSectionModel::KPSectionModel(const QJsonObject& parameters)
    : section_id(KPJson::text(parameters, QLatin1StringView("section_id")))
    , name(KPJson::text(parameters, QLatin1StringView("name")))
    , alias(KPJson::text(parameters, QLatin1StringView("alias")))
    , template_type(KPJson::int32(parameters, QLatin1StringView("template_type")))
    , gid(KPJson::text(parameters, QLatin1StringView("gid")))
    , has_more(KPJson::flag(parameters, QLatin1StringView("has_more")))
{
    more_url = KPJson::text(parameters, QLatin1StringView("more_url"));
    more_type = KPJson::int32(parameters, QLatin1StringView("more_type"));
    filterDic = parameters.value(QLatin1StringView("filter_condition"));
    contents = contentsOf(KPJson::array(parameters, QLatin1StringView("contents")));
}

KPRecommendModel::KPRecommendModel(const QJsonObject& parameters)
{
    const QJsonValue data = parameters.value(QLatin1StringView("data"));
    if (!data.isObject())
        return;
    QList<KPSectionModel> sections;
    for (const QJsonValue& value : KPJson::array(data.toObject(), QLatin1StringView("sections"))) {
        if (value.isObject())
            sections.append(KPSectionModel(value.toObject()));
    }
    sectionArray = std::move(sections);
}

bool KPRecommendModel::isUsableReply(const QJsonValue& reply)
{
    if (!KPAFDataSource::statusIsNormal(reply))
        return false;
    const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
    if (!data.isObject())
        return false;
    const QJsonValue sections = data.toObject().value(QLatin1StringView("sections"));
    if (!sections.isArray())
        return false;
    const QJsonArray list = sections.toArray();
    return std::any_of(list.begin(), list.end(), [](const QJsonValue& section) { return section.isObject(); });
}
