#include "search/KPRetrievalTableModel.h"

#include "common/KPCatalogueLook.h"
#include "service/KPJson.h"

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
    const QList<KPRetrievalPosterModel> posters =
        KPJson::records<KPRetrievalPosterModel>(data, QLatin1StringView("results"));
    for (qsizetype i = 0; i < posters.size(); i += 2) {
        KPRetrievalCellModel row{posters.at(i), std::nullopt};
        if (i + 1 < posters.size())
            row.rightModel = posters.at(i + 1);
        retrievalCellArray.append(row);
    }
}

std::optional<KPRetrievalTableModel> KPRetrievalTableModel::read(const QJsonValue& reply)
{
    const QJsonObject envelope = reply.toObject();
    if (!reply.isObject() || KPJson::int32(envelope, QLatin1StringView("status")) != 200)
        return std::nullopt;
    const QJsonValue data = envelope.value(QLatin1StringView("data"));
    const QJsonValue results = data.toObject().value(QLatin1StringView("results"));
    if (!data.isObject() || !results.isArray())
        return std::nullopt;
    for (const QJsonValue& album : results.toArray()) {
        if (!album.isObject() && !album.isNull())
            return std::nullopt;
    }
    KPRetrievalTableModel page(data.toObject());
    auto isSound = [](const KPRetrievalPosterModel& poster) {
        return poster.album_id != QLatin1String("0") && !poster.name.isEmpty()
            && (poster.postView.isEmpty() || !KPCatalogueLook::pictureURL(poster.postView).isEmpty());
    };
    for (const KPRetrievalCellModel& row : page.retrievalCellArray) {
        if (!isSound(row.leftModel) || (row.rightModel && !isSound(*row.rightModel)))
            return std::nullopt;
    }
    return page;
}

bool KPRetrievalTableModel::isUsableReply(const QJsonValue& reply)
{
    return read(reply).has_value();
}
