#pragma once
// One page of a catalogue section's contents as the column list reads it: the total
// the service reports, the next page's address ("" on the last page) and the page's
// items (special topics for elements of "type" 3, album records for every other
// element). A value built once from the reply's "data"; main thread.

#include <QJsonObject>
#include <QString>
#include <QVariantList>

struct KPColumnModel final {
    int count = 0;
    QString next;
    // KPAlbumModel and KPSpecialTopicModel items, in the reply's order.
    QVariantList results;

    KPColumnModel() = default;
    explicit KPColumnModel(const QJsonObject& parameters);
};
