// The album page's records, fed with whatever JSON the target derives: scores stay
// one-decimal texts, the people to show are the directors and the chief stars, a
// series loses exactly the album taken out of it, and lists hold one record per
// object of their arrays.

#include "tests/fuzz/FuzzRecordSet.h"

#include "album/KPAlbumRecommendModel.h"
#include "album/KPFreeListModel.h"
#include "album/KPSeriesModel.h"
#include "album/KPStagephotoListModel.h"
#include "common/KPAlbumModel.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Takes one-decimal texts such as "7.0" or "-0.5" and refuses "7" and "7.25"; "inf" and "nan" also
// pass, so a score that is not finite does not trap.
bool isScore(const QString& text)
{
    // Anchoring makes the whole text match; without it "7.25" would pass on its "7.2".
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("-?([0-9]+\\.[0-9]|inf|nan)")));
    return pattern.match(text).hasMatch();
}

// A value that is not an array, a missing key included, counts as 0, so the matching list must
// then be empty.
qsizetype objectsIn(const QJsonValue& value)
{
    qsizetype count = 0;
    for (const QJsonValue& element : value.toArray())
        count += element.isObject() ? 1 : 0;
    return count;
}

void buildAlbum(const QJsonValue& value, bool)
{
    const QJsonObject object = value.toObject();

    KPAlbumModel album(object);
    if (!isScore(album.imdb_score) || !isScore(album.douban_score) || !isScore(album.score))
        __builtin_trap();
    (void)album.formatRuntime();
    (void)album.serializeCategorysWithSpacing(QStringLiteral(" / "));
    (void)album.displayFirstCompanie();
    qsizetype chief = 0;
    for (const KPCelebrity& star : album.stars)
        chief += star.is_chief ? 1 : 0;
    // With 2 directors and 5 stars, 3 of them chief, the list must hold 5 people.
    if (album.serializeCelebritys().size() != album.directors.size() + chief)
        __builtin_trap();
    if (album.isDisplayEpisode() != (album.top_category_id == 2 || album.top_category_id == 16))
        __builtin_trap();

    KPSeriesModel series(object);
    if (series.albums.size() != objectsIn(object.value(QLatin1String("albums"))))
        __builtin_trap();
    // The guard keeps first() off an empty list. As the id comes from the series itself, exactly
    // one album must go, even when two share that id.
    if (!series.albums.isEmpty()) {
        const qsizetype before = series.albums.size();
        series.sortedArrayOfRemoveAlbumId(series.albums.first().album_id);
        if (series.albums.size() != before - 1)
            __builtin_trap();
    }

    const KPAlbumRecommendModel related(object);
    if (related.results.size() != objectsIn(object.value(QLatin1String("results"))))
        __builtin_trap();
    const KPStagephotoListModel stills(object);
    if (stills.results.size() != objectsIn(object.value(QLatin1String("results"))))
        __builtin_trap();
    // A bare array is read as the list itself, since the object made from it is empty; the count
    // below must choose its source the same way.
    const KPFreeListModel free(value.isArray() ? value : object.value(QLatin1String("videoFreeList")));
    if (free.freeArray.size() != objectsIn(value.isArray() ? value : object.value(QLatin1String("videoFreeList"))))
        __builtin_trap();
}

const fuzzrecords::Register registration(buildAlbum);

}  // namespace
