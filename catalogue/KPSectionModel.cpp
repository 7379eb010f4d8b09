/*
 * Builds section records from a channel reply along two paths. The constructors are lenient: they
 * skip elements that are not objects and check no kinds. KPRecommendModel::read is strict: it
 * tests the whole reply against the field tables first, and only then runs those same section
 * constructors. After that it strips the items a row cannot draw and drops the sections left with
 * nothing to show, so its result can be shorter than the reply.
 */
#include "catalogue/KPSectionModel.h"

#include "catalogue/KPSpecialTopicModel.h"
#include "common/KPAlbumModel.h"
#include "common/KPCatalogueLook.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"
#include "service/KPVariantList.h"

#include <QJsonArray>

#include <algorithm>
#include <functional>

namespace {

// Albums and topics end up in one list as variants of different record types. Later code tells
// them apart by asking KPVariantList::as for one type and testing the pointer, so the JSON type
// number is not needed again for that.
QVariantList contentsOf(const QJsonArray& elements)
{
    QVariantList items;
    items.reserve(elements.size());
    for (const QJsonValue& value : elements) {
        // Null elements pass the strict check of the list, so they still have to be skipped here.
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
    // An empty array passes, since there is no element to fail the test.
    return std::all_of(elements.begin(), elements.end(),
                       [](const QJsonValue& element) { return element.isObject() || element.isNull(); });
}

// A picture the page shows: none, or an address it loads.
bool isPicture(const QString& address)
{
    // A missing picture does not disqualify an item; only an address that is present but yields no
    // URL does.
    return address.isEmpty() || !KPCatalogueLook::pictureURL(address).isEmpty();
}

// The caller passes the picture because each template draws a different one: the banner uses
// focus_image, the poster and ranking strips vert_image_240x330.
bool isShowableAlbum(const KPAlbumModel& album, const QString& picture)
{
    return !album.album_id.isEmpty() && !album.name.isEmpty() && isPicture(picture);
}

bool isShowableTopic(const KPSpecialTopicModel& topic, const QString& picture)
{
    return !topic.topic_id.isEmpty() && !topic.topic_name.isEmpty() && isPicture(picture);
}

using Kind = KPJson::Kind;

void readFilter(KPSectionModel& section, const QJsonValue& value)
{
    // The raw value is kept instead of an object, so a missing filter stays distinct from an empty
    // one.
    section.filterDic = value;
}

void readContents(KPSectionModel& section, const QJsonValue& value)
{
    // Any value that is not an array gives an empty list, so the lenient constructor cannot fail
    // on it.
    section.contents = contentsOf(value.isArray() ? value.toArray() : QJsonArray());
}

// Read in this order; "filter_condition" is checked only where "more" opens the filter
// page, below.
constexpr KPJson::Field<KPSectionModel> kSectionFields[] = {
    {"section_id", Kind::Any, KPJson::asText<&KPSectionModel::section_id>},
    {"name", Kind::Text, KPJson::asText<&KPSectionModel::name>},
    {"alias", Kind::Any, KPJson::asText<&KPSectionModel::alias>},
    {"template_type", Kind::Number, KPJson::asInteger<&KPSectionModel::template_type>},
    {"gid", Kind::Text, KPJson::asText<&KPSectionModel::gid>},
    {"has_more", Kind::Flag, KPJson::asFlag<&KPSectionModel::has_more>},
    {"more_url", Kind::Text, KPJson::asText<&KPSectionModel::more_url>},
    {"more_type", Kind::Number, KPJson::asInteger<&KPSectionModel::more_type>},
    {"filter_condition", Kind::Any, readFilter},
    {"contents", Kind::List, readContents},
};

// Whether the JSON of a section has the shape and the types the page reads, before its
// record is made.
bool hasSoundTypes(const QJsonObject& section)
{
    if (!KPJson::hasKinds(section, kSectionFields) || !isListOfObjects(section.value(QLatin1StringView("contents"))))
        return false;
    const QJsonValue filter = section.value(QLatin1StringView("filter_condition"));
    // Both conditions must hold before the filter matters. With has_more set and more_type 3, a
    // text in "filter_condition" refuses the section; with more_type 2 the same text passes.
    const bool opensFilter = KPJson::flag(section, QLatin1StringView("has_more"))
                             && KPJson::int32(section, QLatin1StringView("more_type")) == KPSectionModel::MoreFilter;
    if (opensFilter && !KPJson::isKind(filter, Kind::Object))
        return false;
    const QJsonArray contents = KPJson::array(section, QLatin1StringView("contents"));
    // The type is proved to be a number before it picks the field table the item is checked
    // against. A null element becomes an empty object through toObject().
    return std::all_of(contents.begin(), contents.end(), [](const QJsonValue& value) {
        const QJsonObject item = value.toObject();
        if (!KPJson::isKind(item.value(QLatin1StringView("type")), Kind::Number))
            return false;
        switch (KPJson::int32(item, QLatin1StringView("type"))) {
        case 1:
            return KPJson::hasKinds(item, KPAlbumModel::fields());
        case 3:
            return KPJson::hasKinds(item, KPSpecialTopicModel::fields());
        default:
            return true;  // dropped unread
        }
    });
}

}  // namespace

// Applies the field table without testing kinds. Callers that need the types guaranteed must run
// hasSoundTypes on the JSON first, as read does.
KPSectionModel::KPSectionModel(const QJsonObject& parameters)
{
    KPJson::read(*this, parameters, kSectionFields);
}

// Without a "data" object sectionArray stays unset; with one it is set even if no section was
// added, so callers can tell the two apart.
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

// Picks one test by template, then removes every item that fails it; the others keep their order.
// A poster row of five good albums and one topic returns 1 and keeps the five, because the topic
// does not convert to an album.
qsizetype KPSectionModel::leaveOutUnshowableItems()
{
    std::function<bool(const QVariant&)> showable;
    switch (template_type) {
    case TemplateBanner:
        showable = [](const QVariant& item) {
            // A banner may mix both kinds, so an item that is no album gets a second try as a
            // topic.
            if (const auto* album = KPVariantList::as<KPAlbumModel>(item))
                return isShowableAlbum(*album, album->focus_image);
            const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item);
            return topic && isShowableTopic(*topic, topic->focus_image);
        };
        break;
    case TemplateSpecialTopic:
        showable = [](const QVariant& item) {
            const auto* topic = KPVariantList::as<KPSpecialTopicModel>(item);
            return topic && isShowableTopic(*topic, topic->horz_image);
        };
        break;
    case TemplatePoster:
    case TemplateRanking:
        showable = [](const QVariant& item) {
            const auto* album = KPVariantList::as<KPAlbumModel>(item);
            return album && isShowableAlbum(*album, album->vert_image_240x330);
        };
        break;
    default:
        // The other rows show no items.
        return 0;
    }
    return contents.removeIf([&](const QVariant& item) { return !showable(item); });
}

// For the banner and the strips this only asks whether items remain, so it means something only
// after leaveOutUnshowableItems has run. Before that, a strip full of undrawable items would pass.
bool KPSectionModel::isSound() const
{
    switch (template_type) {
    case TemplateBanner:
    case TemplateSpecialTopic:
    case TemplatePoster:
    case TemplateRanking:
        return !contents.isEmpty();
    case TemplateMyMovies:
        return false;
    default:
        // A plain row shows its title alone.
        return template_type > 0 && !name.isEmpty();
    }
}

// Works in two stages with different strictness: a wrong type anywhere refuses the whole reply,
// whereas an item or section that is well typed but cannot be shown is merely left out.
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
    // A missing or null "sections" becomes an empty array here, so such a reply gives a model with
    // an empty list, not a refusal.
    const QJsonArray elements = sections.toArray();
    if (!std::all_of(elements.begin(), elements.end(),
                     [](const QJsonValue& value) { return value.isNull() || hasSoundTypes(value.toObject()); }))
        return std::nullopt;
    KPRecommendModel model;
    // The list must exist before the loop appends through it, and it stays set when no section
    // survives.
    model.sectionArray.emplace();
    bool leftOut = false;
    for (const QJsonValue& value : elements) {
        if (value.isNull())
            continue;
        KPSectionModel section(value.toObject());
        // The call stands before the "or" on purpose: with leftOut first, evaluation would stop
        // once it was true and later sections would keep their undrawable items.
        leftOut = section.leaveOutUnshowableItems() > 0 || leftOut;
        if (!section.isSound()) {
            leftOut = true;
            continue;
        }
        model.sectionArray->append(std::move(section));
    }
    // Rows the page could not show, and none it could, would empty the page.
    if (leftOut && !model.hasRows())
        return std::nullopt;
    // A reply that held only a banner from the start gets here, since nothing was left out. A
    // banner plus one poster row that lost all its items does not: leftOut is true and no row
    // remains.
    return model;
}

// False for an unset list, an empty one, and one holding nothing but banners.
bool KPRecommendModel::hasRows() const
{
    return sectionArray && std::any_of(sectionArray->begin(), sectionArray->end(), [](const KPSectionModel& section) {
               return section.isRow();
           });
}

// Stricter than read by one condition: a reply with only a banner can be read, yet is not usable.
bool KPRecommendModel::isUsableReply(const QJsonValue& reply)
{
    const std::optional<KPRecommendModel> model = read(reply);
    return model && model->hasRows();
}
