#include "search/KPRetrievalTableModel.h"

#include "common/KPCatalogueLook.h"
#include "service/KPJson.h"

namespace {

using Kind = KPJson::Kind;

// The fields the list reads (the others are kept unread).
constexpr KPJson::Field kPageFields[] = {{"next", Kind::Text}, {"results", Kind::List}};
constexpr KPJson::Field kAlbumFields[] = {
    {"name", Kind::Text}, {"imdb_score", Kind::Text}, {"vert_image_240x330", Kind::Text}, {"album_id", Kind::Number}};

bool isShowable(const KPRetrievalPosterModel& poster)
{
    return poster.album_id != QLatin1String("0") && !poster.name.isEmpty()
           && (poster.postView.isEmpty() || !KPCatalogueLook::pictureURL(poster.postView).isEmpty());
}

// Albums two to a row, in order; an odd last one alone on the left.
QList<KPRetrievalCellModel> rowsOf(const QList<KPRetrievalPosterModel>& posters)
{
    QList<KPRetrievalCellModel> rows;
    for (qsizetype i = 0; i < posters.size(); i += 2) {
        KPRetrievalCellModel row{posters.at(i), std::nullopt};
        if (i + 1 < posters.size())
            row.rightModel = posters.at(i + 1);
        rows.append(row);
    }
    return rows;
}

}  // namespace

KPRetrievalPosterModel::KPRetrievalPosterModel(const QJsonObject& album)
    : name(KPJson::text(album, QLatin1StringView("name")))
    , imdb(KPJson::score(album, QLatin1StringView("imdb_score")))
    , postView(KPJson::text(album, QLatin1StringView("vert_image_240x330")))
    , album_id(QString::number(KPJson::integer(album, QLatin1StringView("album_id"))))
    , series_id(QString::number(KPJson::integer(album, QLatin1StringView("series_id"))))
{
}

KPRetrievalTableModel::KPRetrievalTableModel(const QJsonObject& data)
    : count(KPJson::int32(data, QLatin1StringView("count")))
    , next(KPJson::text(data, QLatin1StringView("next")))
    , previous(KPJson::text(data, QLatin1StringView("previous")))
{
    retrievalCellArray = rowsOf(KPJson::records<KPRetrievalPosterModel>(data, QLatin1StringView("results")));
}

std::optional<KPRetrievalTableModel> KPRetrievalTableModel::read(const QJsonValue& reply)
{
    const QJsonObject envelope = reply.toObject();
    if (!reply.isObject() || !KPJson::isKind(envelope.value(QLatin1StringView("status")), Kind::Number)
        || KPJson::int32(envelope, QLatin1StringView("status")) != 200)
        return std::nullopt;
    const QJsonValue data = envelope.value(QLatin1StringView("data"));
    const QJsonValue results = data.toObject().value(QLatin1StringView("results"));
    if (!data.isObject() || !results.isArray() || !KPJson::hasKinds(data.toObject(), kPageFields))
        return std::nullopt;
    for (const QJsonValue& album : results.toArray()) {
        if (!album.isNull() && (!album.isObject() || !KPJson::hasKinds(album.toObject(), kAlbumFields)))
            return std::nullopt;
    }
    KPRetrievalTableModel page(data.toObject());
    QList<KPRetrievalPosterModel> posters = KPJson::records<KPRetrievalPosterModel>(results.toArray());
    // An album the list cannot show is left out; the rest pair up as they come.
    const bool leftOut = posters.removeIf([](const KPRetrievalPosterModel& poster) { return !isShowable(poster); }) > 0;
    if (leftOut && posters.isEmpty())
        return std::nullopt;
    page.retrievalCellArray = rowsOf(posters);
    return page;
}

bool KPRetrievalTableModel::isUsableReply(const QJsonValue& reply)
{
    return read(reply).has_value();
}
