#pragma once
// The stand-in's catalogue: the fixture albums of data/catalogue/albums.json (films
// 1001-1030, series 1031-1040, cartoons 1041-1044), shared by every area that
// answers with albums. Picture addresses are made per request, on the host and scheme
// the request came in on, and point at the drawn pictures of the image host
// ("/pictures/album-<id>-<kind>_<W>x<H>.jpg").

#include "Router.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace standin {

// "http://<host of the request>".
QString originOf(const Call& call);
// The address of a drawn picture on the request's host, with the request's scheme.
QString pictureUrl(const Call& call, const QString& name, int width, int height);

// Every fixture album, in file order, as the catalogue API sends an album object.
QJsonArray albums(const Call& call);
// One album by id, or nothing.
std::optional<QJsonObject> album(const Call& call, const QString& albumId);
// The ids of every fixture album, in file order.
QStringList albumIds(const Router& router);

}  // namespace standin
