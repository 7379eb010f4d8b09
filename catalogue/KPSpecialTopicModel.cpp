/*
 * Reads a topic from JSON through one table of keys, kinds and setters, which fields() also lends
 * to the section code for checking types before a record is built.
 */
#include "catalogue/KPSpecialTopicModel.h"

namespace {

using Kind = KPJson::Kind;

constexpr KPJson::Field<KPSpecialTopicModel> kFields[] = {
    {"topic_id", Kind::Text, KPJson::asText<&KPSpecialTopicModel::topic_id>},
    {"topic_name", Kind::Text, KPJson::asText<&KPSpecialTopicModel::topic_name>},
    {"focus_image", Kind::Text, KPJson::asText<&KPSpecialTopicModel::focus_image>},
    {"horz_image", Kind::Text, KPJson::asText<&KPSpecialTopicModel::horz_image>},
    {"vert_image", Kind::Any, KPJson::asText<&KPSpecialTopicModel::vert_image>},
    {"type", Kind::Number, KPJson::asInteger<&KPSpecialTopicModel::type>},
};

}  // namespace

KPSpecialTopicModel::KPSpecialTopicModel(const QJsonObject& parameters)
{
    KPJson::read(*this, parameters, fields());
}

std::span<const KPJson::Field<KPSpecialTopicModel>> KPSpecialTopicModel::fields()
{
    // The span points at a constant array of static lifetime, so callers may keep it.
    return kFields;
}
