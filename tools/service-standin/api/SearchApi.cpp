// Search and filters over the fixture catalogue: the title search as the user types
// (hits by page with a "next" address, suggestions by genre or person when no title
// matches, an empty result when nothing does), the hot words, the filter groups and
// the filtered list by page.
//
// Test controls under the catalogue root, forgotten on reset:
//   _test/search/delay?ms=N&q=TEXT        searches for exactly TEXT answer after N ms
//   _test/search/delay?ms=N&filter=K=V    filtered lists whose K is V answer after N ms
//   _test/search/next-origin?origin=O     "next" and "previous" addresses start with O
//   _test/search/override?path=P&body=B[&code=C]
//                                         the endpoint P ("album/search",
//                                         "search_hotwords/array", "search_condition",
//                                         "category/search") answers B with HTTP status C

#include "Catalogue.h"
#include "Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <map>
#include <mutex>

namespace {

using standin::Call;
using standin::Root;

// Page sizes feed page(), which counts pages from 1: with 10 per page, page 3 covers the entries
// at indexes 20 to 29.
constexpr int kSearchPageSize = 10;
constexpr int kListPageSize = 10;
constexpr int kSuggestionLimit = 6;

// Test settings shared by the handlers of this area, which may run at the same time. The mutex
// guards all four members, so take it before touching one of them. Waits belong outside the lock,
// or one delayed request would block the others.
struct Controls {
    std::mutex mutex;
    std::map<QString, int> searchDelays;  // exact query -> ms
    std::map<QString, int> filterDelays;  // "key=id" -> ms
    QString nextOrigin;
    std::map<QString, std::pair<int, std::string>> overrides;  // endpoint -> (HTTP status, body)
};

// The single Controls instance, built on the first call. It holds a mutex and so cannot be copied;
// callers must bind the result to a reference.
Controls& controls()
{
    static Controls c;
    return c;
}

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A missing parameter gives a null string. Numeric callers build on that, because toInt() of a
// null string is 0, the value they treat as "not given".
QString param(const Call& call, const char* name)
{
    return call.req.has_param(name) ? qs(call.req.get_param_value(name)) : QString();
}

// Pages count from 1. A missing, non-numeric, zero or negative "page" falls back to 1, so page()
// never computes a negative start index.
int pageOf(const Call& call)
{
    const int page = param(call, "page").toInt();
    return page > 0 ? page : 1;
}

// Answers with the override of the endpoint when a test set one.
bool overridden(Call& call, const QString& endpoint)
{
    // The reply is copied while the lock is held and written after it is released. The map entry
    // may be replaced or cleared by another request as soon as the lock is gone, so the iterator
    // must not be used beyond that scope.
    std::pair<int, std::string> reply;
    {
        Controls& c = controls();
        std::lock_guard lock(c.mutex);
        const auto it = c.overrides.find(endpoint);
        if (it == c.overrides.end())
            return false;
        reply = it->second;
    }
    call.res.status = reply.first;
    call.res.set_content(reply.second, "application/json; charset=utf-8");
    return true;
}

// Takes the controls lock itself, and std::mutex is not recursive. Neither this nor its callers
// pageUrl() and page() may therefore run while the lock is held; search() and filteredList() close
// their locked scope before they call page().
QString origin(const Call& call)
{
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    return c.nextOrigin.isEmpty() ? standin::originOf(call) : c.nextOrigin;
}

// The address of another page of the same request: its query with "page" replaced.
QString pageUrl(const Call& call, const QString& path, int page)
{
    QString query;
    // The parameters arrive decoded, so names and values are percent-encoded again; without that a
    // query "a&b" would split into two parameters. Each pair ends in "&", which lets "page="
    // follow directly: q=abc on page 1 gives "?q=abc&page=2" for the next one.
    for (const auto& [name, value] : call.req.params) {
        if (name == "page")
            continue;
        query += QString::fromLatin1(QUrl::toPercentEncoding(qs(name))) + QLatin1Char('=') +
                 QString::fromLatin1(QUrl::toPercentEncoding(qs(value))) + QLatin1Char('&');
    }
    return origin(call) + QStringLiteral("/v3/") + path + QLatin1Char('?') + query + QStringLiteral("page=") +
           QString::number(page);
}

// Cuts one page out of the complete list and wraps it with the total count and the neighbouring
// addresses. With 23 entries, a size of 10 and page 3, the results are entries 20 to 22, "next" is
// null because 30 is not below 23, and "previous" names page 2. A page past the end gives empty
// results but still has a "previous".
QJsonObject page(const Call& call, const QString& path, const QJsonArray& all, int pageSize)
{
    const int number = pageOf(call);
    // The cast comes before the multiplication so that a very large page number is multiplied in
    // qsizetype rather than in int, where it could overflow on 64-bit builds.
    const qsizetype first = qsizetype(number - 1) * pageSize;
    QJsonArray results;
    for (qsizetype i = first; i < all.size() && i < first + pageSize; ++i)
        results.append(all.at(i));
    const bool more = first + pageSize < all.size();
    return QJsonObject{{QStringLiteral("count"), all.size()},
                       {QStringLiteral("next"), more ? QJsonValue(pageUrl(call, path, number + 1)) : QJsonValue()},
                       {QStringLiteral("previous"),
                        number > 1 ? QJsonValue(pageUrl(call, path, number - 1)) : QJsonValue()},
                       {QStringLiteral("results"), results}};
}

// Keeps one entry per object, in order. An object without a "name" yields an empty string, which
// callers that search with these names have to skip.
QStringList namesOf(const QJsonArray& objects)
{
    QStringList names;
    for (const QJsonValue& value : objects)
        names.append(value.toObject().value(QStringLiteral("name")).toString());
    return names;
}

// Each place the query occurs in the text, as the text writes it (case kept).
QJsonArray highlights(const QString& text, const QString& query)
{
    QJsonArray parts;
    const qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive);
    if (at >= 0)
        parts.append(text.mid(at, query.size()));
    return parts;
}

// Builds the search form of an album: stars and categories become plain arrays of names, unlike in
// suggestionOf(). A key the album lacks is left out of the hit, because inserting an undefined
// value into a QJsonObject adds nothing.
QJsonObject hitOf(const QJsonObject& album, const QString& query)
{
    QJsonObject hit;
    for (const char* key : {"album_id", "series_id", "name", "english_name", "vert_image", "vert_image_80x110",
                            "vert_image_120x165", "vert_image_240x330", "vert_image_480x660", "imdb_score", "year",
                            "latest_update_tip"})
        hit.insert(QLatin1String(key), album.value(QLatin1String(key)));
    hit.insert(QStringLiteral("stars"), QJsonArray::fromStringList(namesOf(album.value(QStringLiteral("stars")).toArray())));
    hit.insert(QStringLiteral("categories"),
               QJsonArray::fromStringList(namesOf(album.value(QStringLiteral("categories")).toArray())));
    hit.insert(QStringLiteral("highlight"),
               QJsonObject{{QStringLiteral("name"), highlights(album.value(QStringLiteral("name")).toString(), query)},
                           {QStringLiteral("english_name"),
                            highlights(album.value(QStringLiteral("english_name")).toString(), query)}});
    return hit;
}

// Differs from hitOf() in shape: stars and categories are arrays of objects with a "name", and
// there is no "highlight". The score text has one decimal, so 8 becomes "8.0" and a missing score
// becomes "0.0".
QJsonObject suggestionOf(const QJsonObject& album)
{
    QJsonObject out;
    for (const char* key : {"album_id", "name", "english_name", "vert_image_240x330", "year"})
        out.insert(QLatin1String(key), album.value(QLatin1String(key)));
    // Suggestions carry the score as the service keeps it, a text.
    out.insert(QStringLiteral("imdb_score"),
               QString::number(album.value(QStringLiteral("imdb_score")).toDouble(), 'f', 1));
    QJsonArray stars;
    for (const QString& name : namesOf(album.value(QStringLiteral("stars")).toArray()))
        stars.append(QJsonObject{{QStringLiteral("name"), name}});
    QJsonArray categories;
    for (const QString& name : namesOf(album.value(QStringLiteral("categories")).toArray()))
        categories.append(QJsonObject{{QStringLiteral("name"), name}});
    out.insert(QStringLiteral("stars"), stars);
    out.insert(QStringLiteral("categories"), categories);
    return out;
}

// An album matches when one of its four titles contains the query, whatever the case. An empty
// query is contained in every text and would match each album, so search() tests for it first.
bool titleMatches(const QJsonObject& album, const QString& query)
{
    for (const char* key : {"name", "english_name", "alias_name", "search_name"}) {
        if (album.value(QLatin1String(key)).toString().contains(query, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The test runs the other way round from titleMatches(): the query must contain the whole name.
// "科幻电影" matches an album with a genre named "科幻", while "科" alone does not.
bool peopleOrGenreMatch(const QJsonObject& album, const QString& query)
{
    QStringList words = namesOf(album.value(QStringLiteral("categories")).toArray());
    words += namesOf(album.value(QStringLiteral("stars")).toArray());
    words += namesOf(album.value(QStringLiteral("directors")).toArray());
    for (const QString& word : words) {
        // Empty names must be skipped, since every query contains the empty string and an album
        // with one unnamed star would match everything.
        if (!word.isEmpty() && query.contains(word, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Runs in a fixed order: look up the delay, wait, check for an override, then search. An override
// is thus delayed too, and one that is set while the request waits still applies.
void search(Call& call)
{
    // The delay is looked up with the text exactly as typed, and only the search itself uses the
    // trimmed form. "abc" and "abc " find the same albums but can have different delays.
    const QString typed = param(call, "q");
    int delay = 0;
    {
        Controls& c = controls();
        std::lock_guard lock(c.mutex);
        if (const auto it = c.searchDelays.find(typed); it != c.searchDelays.end())
            delay = it->second;
    }
    // The wait comes after the locked scope has ended, so that other searches and the control
    // requests go on meanwhile.
    standin::waitFor(delay);
    if (overridden(call, QStringLiteral("album/search")))
        return;

    const QString query = typed.trimmed();
    QJsonArray hits;
    QJsonArray suggestions;
    // A blank query skips the catalogue and leaves both lists empty. The reply is then an ordinary
    // page with count 0, not an error.
    if (!query.isEmpty()) {
        const QJsonArray albums = standin::albums(call);
        for (const QJsonValue& value : albums) {
            if (titleMatches(value.toObject(), query))
                hits.append(hitOf(value.toObject(), query));
        }
        // Suggestions are made only when no title matched in the whole catalogue, so an empty page
        // past the last hit does not bring them up. The first six matching albums in catalogue
        // order are taken.
        if (hits.isEmpty()) {
            for (const QJsonValue& value : albums) {
                if (suggestions.size() < kSuggestionLimit && peopleOrGenreMatch(value.toObject(), query))
                    suggestions.append(suggestionOf(value.toObject()));
            }
        }
    }
    QJsonObject data = page(call, QStringLiteral("album/search/"), hits, kSearchPageSize);
    // The member is present in every computed reply, as an empty array when there are hits.
    // Suggestions are not paged: they come back whole while "count" is 0.
    data.insert(QStringLiteral("no_results"), suggestions);
    standin::replyEnvelope(call.res, 200, QString(), data);
}

void hotWords(Call& call)
{
    if (overridden(call, QStringLiteral("search_hotwords/array")))
        return;
    // Rising words as numbers or texts, falling ones as 0 or a missing member, as the
    // service mixes them.
    const QJsonArray words{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("长河落日")}, {QStringLiteral("status"), 1}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("星海远航")}, {QStringLiteral("status"), 1}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("繁花似锦")}, {QStringLiteral("status"), 0}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("午夜列车")}, {QStringLiteral("status"), QStringLiteral("1")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("刑侦一号")}, {QStringLiteral("status"), 0}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("时间旅人")}, {QStringLiteral("status"), 1}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("小龙历险记")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("江湖夜雨")}, {QStringLiteral("status"), true}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("科幻")}, {QStringLiteral("status"), 0}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("机甲少年")}, {QStringLiteral("status"), 0}},
    };
    // The array itself is passed as the data, without the "results" member that conditions() and
    // the paged lists put around theirs.
    standin::replyEnvelope(call.res, 200, QString(), words);
}

// The filter groups. Every value id 0 means "all"; the ids of the other values are
// the catalogue's own codes, the years themselves, and 1 for the years before 2010.
struct Group {
    // The key is also the query parameter with which filteredList() receives the choice, so it
    // must agree with the names tested in selected() or, for "order_by", read by the sort.
    QString key;
    QString name;
    QList<std::pair<QString, int>> items;
};

constexpr int kEarlierYear = 1;
constexpr int kFirstYear = 2010;

// Maps a year to its filter id: "2012" gives 2012, while "2009" and an empty or unreadable year
// give 1. The result is never 0, which is reserved for "all".
int yearCode(const QString& year)
{
    const int value = year.toInt();
    return value >= kFirstYear ? value : kEarlierYear;
}

// Areas and genres are collected from the albums, so the filters offer what the catalogue holds.
// The maps drop repeated ids, with the last name seen winning, and list the rest by ascending id;
// the other groups are fixed.
QList<Group> groups(const QJsonArray& albums)
{
    QMap<int, QString> areas;
    QMap<int, QString> genres;
    for (const QJsonValue& value : albums) {
        const QJsonObject album = value.toObject();
        areas.insert(album.value(QStringLiteral("area_id")).toString().toInt(),
                     album.value(QStringLiteral("area_name")).toString());
        for (const QJsonValue& category : album.value(QStringLiteral("categories")).toArray()) {
            genres.insert(category.toObject().value(QStringLiteral("id")).toString().toInt(),
                          category.toObject().value(QStringLiteral("name")).toString());
        }
    }
    const QString all = QStringLiteral("全部");
    // This group has no "all" entry: its id 0 is the newest-first order. The ids must stay in step
    // with the switch in filteredList().
    Group order{QStringLiteral("order_by"), QStringLiteral("排序"),
                {{QStringLiteral("最新"), 0}, {QStringLiteral("最热"), 1}, {QStringLiteral("评分"), 2}}};
    Group kind{QStringLiteral("top_category"), QStringLiteral("类型"),
               {{all, 0}, {QStringLiteral("电影"), 1}, {QStringLiteral("电视剧"), 2}, {QStringLiteral("动漫"), 16}}};
    Group genre{QStringLiteral("category"), QStringLiteral("题材"), {{all, 0}}};
    for (auto it = genres.cbegin(); it != genres.cend(); ++it)
        genre.items.append({it.value(), it.key()});
    Group area{QStringLiteral("area"), QStringLiteral("地区"), {{all, 0}}};
    for (auto it = areas.cbegin(); it != areas.cend(); ++it)
        area.items.append({it.value(), it.key()});
    Group year{QStringLiteral("year"), QStringLiteral("年份"), {{all, 0}}};
    // Counts down so that the newest year comes first: the ids run 0, 2014, 2013, 2012, 2011, 2010
    // and finally 1 for the earlier years.
    for (int y = 2014; y >= kFirstYear; --y)
        year.items.append({QString::number(y), y});
    year.items.append({QStringLiteral("更早"), kEarlierYear});
    return {order, kind, genre, area, year};
}

void conditions(Call& call)
{
    if (overridden(call, QStringLiteral("search_condition")))
        return;
    QJsonArray results;
    for (const Group& group : groups(standin::albums(call))) {
        // Labels become the member names and ids the values. QJsonObject keeps its members sorted
        // by name, so the order of group.items does not carry over to the reply, and two entries
        // with the same label would leave only the last.
        QJsonObject items;
        for (const auto& [name, id] : group.items)
            items.insert(name, id);
        results.append(QJsonObject{{QStringLiteral("key"), group.key},
                                   {QStringLiteral("name"), group.name},
                                   {QStringLiteral("items"), items}});
    }
    standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("results"), results}});
}

// Tells whether an album passes one filter. Since id 0 passes everything, a filter whose value is
// empty or not a number also narrows nothing, as toInt() gives 0 for it. The area and category ids
// are texts in the catalogue and need toString() before toInt(); top_category_id is read as a
// number.
bool selected(const QJsonObject& album, const QString& key, int id)
{
    if (id == 0)
        return true;
    if (key == QLatin1String("top_category"))
        return album.value(QStringLiteral("top_category_id")).toInt() == id;
    if (key == QLatin1String("category")) {
        // An album has several categories, and one with the wanted id is enough.
        for (const QJsonValue& category : album.value(QStringLiteral("categories")).toArray()) {
            if (category.toObject().value(QStringLiteral("id")).toString().toInt() == id)
                return true;
        }
        return false;
    }
    if (key == QLatin1String("area"))
        return album.value(QStringLiteral("area_id")).toString().toInt() == id;
    if (key == QLatin1String("year"))
        return yearCode(album.value(QStringLiteral("year")).toString()) == id;
    return true;  // keys the service does not know narrow nothing
}

void filteredList(Call& call)
{
    int delay = 0;
    {
        Controls& c = controls();
        std::lock_guard lock(c.mutex);
        // Each parameter is joined to "name=value", the form in which setDelay() stores its keys.
        // When several match, the longest delay counts and they are not added up: 200 ms for one
        // filter and 500 ms for another make 500 ms.
        for (const auto& [name, value] : call.req.params) {
            if (const auto it = c.filterDelays.find(qs(name) + QLatin1Char('=') + qs(value));
                it != c.filterDelays.end())
                delay = std::max(delay, it->second);
        }
    }
    standin::waitFor(delay);
    if (overridden(call, QStringLiteral("category/search")))
        return;

    QList<QJsonObject> matching;
    for (const QJsonValue& value : standin::albums(call)) {
        const QJsonObject album = value.toObject();
        bool keep = true;
        // Filters combine with "and", and this includes a parameter given twice: two different
        // category ids keep only the albums that have both. Paging and sorting parameters are
        // skipped, as they do not describe albums.
        for (const auto& [name, text] : call.req.params) {
            if (name != "page" && name != "order_by")
                keep = keep && selected(album, qs(name), qs(text).toInt());
        }
        if (keep)
            matching.append(album);
    }
    // A missing or unreadable order gives 0, and the default branch sorts that and unknown values
    // by release date, newest first.
    const int order = param(call, "order_by").toInt();
    // The stable sort keeps albums that compare equal in catalogue order, so an entry does not
    // move between pages from one request to the next. The comparisons must stay strict, as ">="
    // would break the ordering the sort requires.
    std::stable_sort(matching.begin(), matching.end(), [order](const QJsonObject& a, const QJsonObject& b) {
        switch (order) {
        case 1:
            // Play counts are stored as texts and must be compared as numbers, otherwise "900"
            // would rank above "1000".
            return a.value(QStringLiteral("play_count")).toString().toLongLong() >
                   b.value(QStringLiteral("play_count")).toString().toLongLong();
        case 2:
            return a.value(QStringLiteral("imdb_score")).toDouble() > b.value(QStringLiteral("imdb_score")).toDouble();
        default:
            return a.value(QStringLiteral("release_date")).toString() >
                   b.value(QStringLiteral("release_date")).toString();
        }
    });
    QJsonArray all;
    for (const QJsonObject& album : matching)
        all.append(album);
    standin::replyEnvelope(call.res, 200, QString(), page(call, QStringLiteral("category/search/"), all, kListPageSize));
}

// One request may set a search delay, a filter delay or both. A missing or unreadable "ms" stores
// 0, which ends an earlier delay for the same key.
void setDelay(Call& call)
{
    const int ms = param(call, "ms").toInt();
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    // Presence is tested rather than content, so "q=" with no text sets the delay for the empty
    // query.
    if (call.req.has_param("q"))
        c.searchDelays[param(call, "q")] = ms;
    if (call.req.has_param("filter"))
        c.filterDelays[param(call, "filter")] = ms;
    standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
}

void setNextOrigin(Call& call)
{
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    // An empty or missing origin brings back the address derived from the request, because
    // origin() treats an empty text as not set.
    c.nextOrigin = param(call, "origin");
    standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
}

// The override stays in force for every request to the endpoint until it is replaced or the area
// is reset. The path must equal the name the handler passes to overridden(), with no slash at the
// end. A code that is missing, unreadable or not positive becomes 200.
void setOverride(Call& call)
{
    const int code = call.req.has_param("code") ? param(call, "code").toInt() : 200;
    Controls& c = controls();
    std::lock_guard lock(c.mutex);
    // The body is kept as raw bytes and not passed through QString, so a test can have malformed
    // JSON or invalid UTF-8 delivered unchanged.
    c.overrides[param(call, "path")] = {code > 0 ? code : 200, call.req.get_param_value("body")};
    standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
}

}  // namespace

STANDIN_AREA(search)
{
    // Handlers of this area may still be running during a reset, so the maps are cleared under the
    // same lock they use.
    router.onReset([] {
        Controls& c = controls();
        std::lock_guard lock(c.mutex);
        c.searchDelays.clear();
        c.filterDelays.clear();
        c.nextOrigin.clear();
        c.overrides.clear();
    });
    // Searches and lists may wait (test delays): they must not hold up the others.
    router.add("GET", Root::Catalogue, "album/search/?", search, true);
    router.add("GET", Root::Catalogue, "search_hotwords/array/?", hotWords, true);
    router.add("GET", Root::Catalogue, "search_condition/?", conditions, true);
    router.add("GET", Root::Catalogue, "category/search/?", filteredList, true);
    router.add("*", Root::Catalogue, "_test/search/delay/?", setDelay, true);
    router.add("*", Root::Catalogue, "_test/search/next-origin/?", setNextOrigin, true);
    router.add("*", Root::Catalogue, "_test/search/override/?", setOverride, true);
}
