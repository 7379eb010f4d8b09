/*
 * Turns a reply of the filtered list into rows of two albums. The field tables serve both the type
 * check and the reading, so a field added there takes part in both. read checks the status, the
 * page and each album before it builds anything, then drops unshowable albums and pairs the rest.
 * The constructors skip those checks and take what they are given.
 */
#include "search/KPRetrievalTableModel.h"

#include "common/KPCatalogueLook.h"
#include "service/KPAFDataSource.h"
#include "service/KPJson.h"

namespace {

using Kind = KPJson::Kind;

// Read in this order; the fields the list shows have their kinds checked.
constexpr KPJson::Field<KPRetrievalPosterModel> kAlbumFields[] = {
    {"name", Kind::Text, KPJson::asText<&KPRetrievalPosterModel::name>},
    {"imdb_score", Kind::Number, KPJson::asScore<&KPRetrievalPosterModel::imdb>},
    {"vert_image_240x330", Kind::Text, KPJson::asText<&KPRetrievalPosterModel::postView>},
    {"album_id", Kind::Number, KPJson::asIntegerText<&KPRetrievalPosterModel::album_id>},
    {"series_id", Kind::Any, KPJson::asIntegerText<&KPRetrievalPosterModel::series_id>},
};

// Declared ahead because the page table below needs its address.
void readRows(KPRetrievalTableModel& page, const QJsonValue& value);

constexpr KPJson::Field<KPRetrievalTableModel> kPageFields[] = {
    {"count", Kind::Any, KPJson::asInteger<&KPRetrievalTableModel::count>},
    {"next", Kind::Text, KPJson::asText<&KPRetrievalTableModel::next>},
    {"previous", Kind::Any, KPJson::asText<&KPRetrievalTableModel::previous>},
    {"results", Kind::List, readRows},
};

bool isShowable(const KPRetrievalPosterModel& poster)
{
    // An id of "0" marks a missing one. A poster without a picture address still passes; one with
    // an address passes only if pictureURL accepts it.
    return poster.album_id != QLatin1String("0") && !poster.name.isEmpty()
           && (poster.postView.isEmpty() || !KPCatalogueLook::pictureURL(poster.postView).isEmpty());
}

// Albums two to a row, in order; an odd last one alone on the left.
QList<KPRetrievalCellModel> rowsOf(const QList<KPRetrievalPosterModel>& posters)
{
    QList<KPRetrievalCellModel> rows;
    // Steps by two: five posters give the pairs 0 and 1, 2 and 3, then 4 with no right side.
    for (qsizetype i = 0; i < posters.size(); i += 2) {
        KPRetrievalCellModel row{posters.at(i), std::nullopt};
        if (i + 1 < posters.size())
            row.rightModel = posters.at(i + 1);
        rows.append(row);
    }
    return rows;
}

void readRows(KPRetrievalTableModel& page, const QJsonValue& value)
{
    page.retrievalCellArray =
        rowsOf(KPJson::records<KPRetrievalPosterModel>(value.isArray() ? value.toArray() : QJsonArray()));
}

}  // namespace

KPRetrievalPosterModel::KPRetrievalPosterModel(const QJsonObject& album)
{
    KPJson::read(*this, album, kAlbumFields);
}

KPRetrievalTableModel::KPRetrievalTableModel(const QJsonObject& data)
{
    KPJson::read(*this, data, kPageFields);
}

std::optional<KPRetrievalTableModel> KPRetrievalTableModel::read(const QJsonValue& reply)
{
    if (!KPAFDataSource::statusIs200(reply))
        return std::nullopt;
    const QJsonValue data = reply.toObject().value(QLatin1StringView("data"));
    // toObject gives an empty object when data is something else, so results is then undefined and
    // the test below refuses the reply.
    const QJsonValue results = data.toObject().value(QLatin1StringView("results"));
    if (!data.isObject() || !results.isArray() || !KPJson::hasKinds(data.toObject(), kPageFields))
        return std::nullopt;
    for (const QJsonValue& album : results.toArray()) {
        if (!album.isNull() && (!album.isObject() || !KPJson::hasKinds(album.toObject(), kAlbumFields)))
            return std::nullopt;
    }
    // This supplies the count and the page addresses. Its rows still include unshowable albums and
    // are replaced below.
    KPRetrievalTableModel page(data.toObject());
    QList<KPRetrievalPosterModel> posters = KPJson::records<KPRetrievalPosterModel>(results.toArray());
    // An album the list cannot show is left out; the rest pair up as they come.
    const bool leftOut = posters.removeIf([](const KPRetrievalPosterModel& poster) { return !isShowable(poster); }) > 0;
    // An empty list alone is no reason to refuse: only a page emptied by the filter is, while one
    // sent empty goes on and yields no rows.
    if (leftOut && posters.isEmpty())
        return std::nullopt;
    // Pairing comes after the filter, so a dropped album leaves no gap: of A, B and C without B, A
    // and C share a row.
    page.retrievalCellArray = rowsOf(posters);
    return page;
}

bool KPRetrievalTableModel::isUsableReply(const QJsonValue& reply)
{
    // Runs the full reading and discards the page, so this answer can't differ from what read
    // would accept.
    return read(reply).has_value();
}
