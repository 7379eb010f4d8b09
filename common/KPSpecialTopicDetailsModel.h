#pragma once
// The page of one special topic: its id, name, introduction, pictures and albums, as
// the column list shows it and the share feature sends it. A value built once from the
// reply's "data"; main thread.

#include "common/KPAlbumModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

struct KPSpecialTopicDetailsModel final {
    QString tid;  // "id"
    QString name;
    QString intro;
    QString logo;
    QString background_image;
    QString background_image_640x360;  // the page header and the share cover
    QString create_time;  // not sent by the service: stays null
    QList<KPAlbumModel> albums;

    KPSpecialTopicDetailsModel() = default;
    explicit KPSpecialTopicDetailsModel(const QJsonObject& parameters);
};
