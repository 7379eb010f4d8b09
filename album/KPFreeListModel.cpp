/*
 * Turns a JSON array into free-video records, treating any other kind of value as an empty array.
 */
#include "album/KPFreeListModel.h"

#include "service/KPJson.h"

KPFreeListModel::KPFreeListModel(const QJsonValue& parameters)
    : freeArray(KPJson::records<KPFreeModel>(parameters.isArray() ? parameters.toArray() : QJsonArray()))
{
}
