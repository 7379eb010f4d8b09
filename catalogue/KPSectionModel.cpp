#include "catalogue/KPSectionModel.h"

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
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

// A list the page reads: missing and null are an empty one; otherwise a list whose
// elements are objects or null.
bool isListOfObjects(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isArray())
        return false;
    const QJsonArray elements = value.toArray();
    return std::all_of(elements.begin(), elements.end(),
                       [](const QJsonValue& element) { return element.isObject() || element.isNull(); });
}

// A picture the page shows: none, or an address it loads.
bool isPicture(const QString& address)
{
    return address.isEmpty() || !KPCatalogueLook::pictureURL(address).isEmpty();
}

bool isSoundAlbum(const KPAlbumModel& album, const QString& picture)
{
    return !album.album_id.isEmpty() && !album.name.isEmpty() && isPicture(picture);
}

bool isSoundTopic(const KPSpecialTopicModel& topic, const QString& picture)
{
    return !topic.topic_id.isEmpty() && !topic.topic_name.isEmpty() && isPicture(picture);
}

// The JSON of a section as the page reads it, before its record is made.
bool isSoundSectionJson(const QJsonObject& section)
{
    if (!isListOfObjects(section.value(QLatin1StringView("contents"))))
        return false;
    const QJsonValue filter = section.value(QLatin1StringView("filter_condition"));
    const bool opensFilter = KPJson::flag(section, QLatin1StringView("has_more"))
                          && KPJson::int32(section, QLatin1StringView("more_type")) == KPSectionModel::MoreFilter;
    return !opensFilter || filter.isUndefined() || filter.isNull() || filter.isObject();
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

bool KPSectionModel::isSound() const
{
    switch (template_type) {
    case TemplateBanner:
        return !contents.isEmpty() && std::all_of(contents.begin(), contents.end(), [](const QVariant& item) {
            if (const auto* album = KPVariantList::as<KPAlbumModel>(item))
                return isSoundAlbum(*album, album->focus_image);
            const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item);
            return topic && isSoundTopic(*topic, topic->focus_image);
        });
    case TemplateSpecialTopic:
        return !contents.isEmpty() && std::all_of(contents.begin(), contents.end(), [](const QVariant& item) {
            const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item);
            return topic && isSoundTopic(*topic, topic->horz_image);
        });
    case TemplatePoster:
    case TemplateRanking:
        return !contents.isEmpty() && std::all_of(contents.begin(), contents.end(), [](const QVariant& item) {
            const auto* album = KPVariantList::as<KPAlbumModel>(item);
            return album && isSoundAlbum(*album, album->vert_image_240x330);
        });
    case TemplateMyMovies:
        return false;
    default:
        // A plain row shows its title alone.
        return template_type > 0 && !name.isEmpty();
    }
}

std::optional<KPRecommendModel> KPRecommendModel::read(const QJsonValue& reply)
{
    if (!KPAFDataSource::statusIsNormal(reply))
        return std::nullopt;
    const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
    if (!data.isObject())
        return std::nullopt;
    const QJsonValue sections = data.toObject().value(QLatin1StringView("sections"));
    if (!isListOfObjects(sections))
        return std::nullopt;
    KPRecommendModel model;
    model.sectionArray.emplace();
    for (const QJsonValue& value : sections.toArray()) {
        if (value.isNull())
            continue;
        const QJsonObject json = value.toObject();
        if (!isSoundSectionJson(json))
            return std::nullopt;
        KPSectionModel section(json);
        if (!section.isSound())
            return std::nullopt;
        model.sectionArray->append(std::move(section));
    }
    return model;
}

bool KPRecommendModel::hasRows() const
{
    return sectionArray && std::any_of(sectionArray->begin(), sectionArray->end(),
                                       [](const KPSectionModel& section) { return section.isRow(); });
}

bool KPRecommendModel::isUsableReply(const QJsonValue& reply)
{
    const std::optional<KPRecommendModel> model = read(reply);
    return model && model->hasRows();
}
