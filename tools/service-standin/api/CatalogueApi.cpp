// The catalogue's home and lists: the home channel with its banner and sections, a
// section's contents in pages whose "next" is an absolute address, special-topic
// pages, and the signed-in user's my-films shelf on the store API. Sections and topics
// are defined in data/catalogue/sections.json and topics.json over the shared albums.
//
//   GET v3/channel/?gid=104&plat=200
//   GET v3/section/contents/?gid=G&plat=200&page=P&pagesize=N
//   GET v3/topic/<id>/
//   GET api/film/records?passport=P&auth_token=T&max_count=N   (a session of the accounts)
//
// Test control under "/_control/catalogue/" (JSON in the body or in the query parameter "json"):
//   POST fault  {"path": "channel" | "section/contents" | "topic" | "film/records",
//                "mode": "empty" | "error" | "slow" | "fail" | "foreignNext" | "badNext"
//                        | "wrongShape" | "reply" | "numbers" | "normal",
//                "ms": delay of "slow", "status"/"statusText" of "error",
//                "reply": the whole reply of "reply",
//                "times": how many replies it applies to (every one when missing)}
//       empty: no sections / no results / no albums / no groups; error: the envelope
//       with that status (500 by default); slow: the normal reply after ms; fail: HTTP
//       500 with a text body; foreignNext: "next" on another host; badNext: a "next"
//       that is no address; wrongShape: "data" is an array; reply: that reply as it is;
//       numbers (channel and film/records): the normal reply with every text turned
//       into the number 12; normal: the fault ends.
//   POST shelf  {"passport": P, "history": [album ids], "pend": [...], "recommend": [...]}
//       that shelf for P instead of the one made from its watch records and follows
//
// The shelf of an account: "history" its watch records (film/history/add), one film per
// album at its newest viewing; "pend" the albums it follows and has not watched;
// "recommend" six films of the catalogue less those two.

#include "Accounts.h"
#include "Catalogue.h"
#include "Router.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QString>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

namespace {

using standin::Call;
using standin::Root;

constexpr int kHomeChannel = 104;

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString param(const Call& call, const char* name)
{
    return call.req.has_param(name) ? qs(call.req.get_param_value(name)) : QString();
}

// A control request's JSON: the body, else the query parameter "json".
QJsonObject body(const Call& call)
{
    const QJsonValue json = standin::jsonBodyOf(call.req);
    if (json.isObject())
        return json.toObject();
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
}

struct Fault {
    QString mode;
    int ms = 0;
    int status = 500;
    QString statusText;
    int times = -1;  // every reply when negative
    QJsonValue reply;
};

// A shelf a test set for a passport, by album ids.
struct SetShelf {
    QStringList history;
    QStringList pend;
    QStringList recommend;
};

struct ShelfFilm {
    QString aid;
    QString vid;       // the video watched; "" for the album's first
    int episode = 0;   // the episode reached, 0 when not watched
    int position = 0;  // seconds into it
};

struct Shelf {
    QList<ShelfFilm> history;
    QList<ShelfFilm> pend;
    QList<ShelfFilm> recommend;
};

// What the service recommends to every viewer, less what they watched or follow.
constexpr const char* kRecommended[] = {"1001", "1019", "1026", "1012", "1034", "1030"};

struct State {
    std::mutex mutex;
    std::map<QString, Fault> faults;  // by path
    std::map<QString, SetShelf> shelves;  // by passport
};

State& state()
{
    static State s;
    return s;
}

// The fault for path, counted as used.
std::optional<Fault> takeFault(const QString& path)
{
    std::lock_guard lock(state().mutex);
    auto it = state().faults.find(path);
    if (it == state().faults.end())
        return std::nullopt;
    Fault fault = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        state().faults.erase(it);
    return fault;
}

// Answers the reply a fault replaces it with; false when the normal reply follows
// (also after the delay of a slow one).
bool replyFault(Call& call, const std::optional<Fault>& fault, const QJsonValue& emptyData)
{
    if (!fault)
        return false;
    if (fault->mode == QLatin1String("slow")) {
        standin::waitFor(fault->ms);
        return false;
    }
    if (fault->mode == QLatin1String("fail")) {
        call.res.status = 500;
        call.res.set_content("catalogue failure", "text/plain");
        return true;
    }
    if (fault->mode == QLatin1String("error")) {
        standin::replyEnvelope(call.res, fault->status,
                               fault->statusText.isEmpty() ? QStringLiteral("服务维护中，请稍后再试") : fault->statusText,
                               QJsonValue::Null);
        return true;
    }
    if (fault->mode == QLatin1String("empty")) {
        standin::replyEnvelope(call.res, 200, QString(), emptyData);
        return true;
    }
    if (fault->mode == QLatin1String("wrongShape")) {
        standin::replyEnvelope(call.res, 200, QString(), QJsonArray{QStringLiteral("unexpected")});
        return true;
    }
    if (fault->mode == QLatin1String("reply")) {
        standin::replyJson(call.res, fault->reply);
        return true;
    }
    return false;
}

QJsonValue textsAsNumbers(const QJsonValue& value)
{
    if (value.isString())
        return 12;
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            out.append(textsAsNumbers(element));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), textsAsNumbers(it.value()));
        return out;
    }
    return value;
}

// The normal reply, or what the fault "numbers" makes of it.
void replyNormal(Call& call, const std::optional<Fault>& fault, const QJsonValue& data)
{
    const QJsonObject reply = standin::envelope(200, QString(), data);
    const bool numbers = fault && fault->mode == QLatin1String("numbers");
    standin::replyJson(call.res, numbers ? textsAsNumbers(reply) : QJsonValue(reply));
}

QJsonValue readFixture(const Call& call, const char* file)
{
    QFile in(QString::fromStdString(call.router->dataFolder()) + QStringLiteral("/catalogue/") + QLatin1String(file));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QJsonArray sectionDefinitions(const Call& call)
{
    return readFixture(call, "sections.json").toObject().value(QStringLiteral("sections")).toArray();
}

std::optional<QJsonObject> topicDefinition(const Call& call, const QString& id)
{
    for (const QJsonValue& value : readFixture(call, "topics.json").toArray()) {
        if (value.toObject().value(QStringLiteral("id")).toString() == id)
            return value.toObject();
    }
    return std::nullopt;
}

// An album as a list item: the item type 1 stands in the album's own "type".
std::optional<QJsonObject> albumItem(const Call& call, const QString& id)
{
    std::optional<QJsonObject> album = standin::album(call, id);
    if (album)
        album->insert(QStringLiteral("type"), 1);
    return album;
}

std::optional<QJsonObject> topicItem(const Call& call, const QString& id)
{
    const std::optional<QJsonObject> topic = topicDefinition(call, id);
    if (!topic)
        return std::nullopt;
    const QString name = QStringLiteral("topic-") + id;
    return QJsonObject{
        {QStringLiteral("type"), 3},
        {QStringLiteral("topic_id"), id},
        {QStringLiteral("topic_name"), topic->value(QStringLiteral("name"))},
        {QStringLiteral("focus_image"), standin::pictureUrl(call, name + QStringLiteral("-f"), 640, 300)},
        {QStringLiteral("horz_image"), standin::pictureUrl(call, name + QStringLiteral("-h"), 640, 360)},
        {QStringLiteral("vert_image"), standin::pictureUrl(call, name + QStringLiteral("-v"), 240, 330)},
    };
}

// A reference of the fixture ({"album": id}, {"topic": id}, or a literal element).
std::optional<QJsonObject> itemOf(const Call& call, const QJsonObject& reference)
{
    if (reference.contains(QStringLiteral("album")))
        return albumItem(call, reference.value(QStringLiteral("album")).toString());
    if (reference.contains(QStringLiteral("topic")))
        return topicItem(call, reference.value(QStringLiteral("topic")).toString());
    return reference;
}

QJsonArray itemsOf(const Call& call, const QJsonArray& references)
{
    QJsonArray items;
    for (const QJsonValue& reference : references) {
        if (std::optional<QJsonObject> item = itemOf(call, reference.toObject()))
            items.append(*item);
    }
    return items;
}

QJsonObject sectionReply(const Call& call, QJsonObject section)
{
    section.insert(QStringLiteral("contents"), itemsOf(call, section.value(QStringLiteral("contents")).toArray()));
    section.remove(QStringLiteral("column"));
    QString moreUrl = section.value(QStringLiteral("more_url")).toString();
    moreUrl.replace(QStringLiteral("{web}"), standin::originOf(call));
    section.insert(QStringLiteral("more_url"), moreUrl);
    return section;
}

void channel(Call& call)
{
    const std::optional<Fault> fault = takeFault(QStringLiteral("channel"));
    if (replyFault(call, fault, QJsonObject{{QStringLiteral("sections"), QJsonArray()}}))
        return;
    if (param(call, "gid").toInt() != kHomeChannel) {
        standin::replyEnvelope(call.res, 404, QStringLiteral("频道不存在"), QJsonValue::Null);
        return;
    }
    QJsonArray sections;
    for (const QJsonValue& section : sectionDefinitions(call))
        sections.append(sectionReply(call, section.toObject()));
    replyNormal(call, fault, QJsonObject{{QStringLiteral("sections"), sections}});
}

void sectionContents(Call& call)
{
    const std::optional<Fault> fault = takeFault(QStringLiteral("section/contents"));
    if (replyFault(call, fault,
                   QJsonObject{{QStringLiteral("count"), 0}, {QStringLiteral("next"), QString()},
                               {QStringLiteral("results"), QJsonArray()}}))
        return;
    const QString gid = param(call, "gid");
    std::optional<QJsonObject> section;
    for (const QJsonValue& value : sectionDefinitions(call)) {
        if (value.toObject().value(QStringLiteral("gid")).toString() == gid)
            section = value.toObject();
    }
    if (!section || !section->contains(QStringLiteral("column"))) {
        standin::replyEnvelope(call.res, 404, QStringLiteral("栏目不存在"), QJsonValue::Null);
        return;
    }
    const QJsonArray all = itemsOf(call, section->value(QStringLiteral("column")).toArray());
    const int page = std::max(1, param(call, "page").toInt());
    const int pageSize = std::clamp(param(call, "pagesize").toInt(), 1, 100);
    QJsonArray results;
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < all.size() && results.size() < pageSize; ++i)
        results.append(all.at(i));
    QString next;
    if (qsizetype(page) * pageSize < all.size()) {
        const QString query = QStringLiteral("section/contents/?gid=%1&plat=200&page=%2&pagesize=%3")
                                  .arg(gid)
                                  .arg(page + 1)
                                  .arg(pageSize);
        next = standin::originOf(call) + QStringLiteral("/v3/") + query;
        if (fault && fault->mode == QLatin1String("foreignNext"))
            next = QStringLiteral("http://catalogue.example.invalid/v3/") + query;
        else if (fault && fault->mode == QLatin1String("badNext"))
            next = QStringLiteral("下一页");
    }
    standin::replyEnvelope(call.res, 200, QString(),
                           QJsonObject{{QStringLiteral("count"), int(all.size())},
                                       {QStringLiteral("next"), next},
                                       {QStringLiteral("results"), results}});
}

void topic(Call& call)
{
    const QString id = qs(call.match[1]);
    const std::optional<QJsonObject> definition = topicDefinition(call, id);
    const std::optional<Fault> fault = takeFault(QStringLiteral("topic"));
    QJsonObject data;
    if (definition) {
        const QString name = QStringLiteral("topic-") + id;
        data = QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), definition->value(QStringLiteral("name"))},
            {QStringLiteral("intro"), definition->value(QStringLiteral("intro"))},
            {QStringLiteral("logo"), standin::pictureUrl(call, name + QStringLiteral("-l"), 120, 120)},
            {QStringLiteral("background_image"), standin::pictureUrl(call, name + QStringLiteral("-b"), 640, 360)},
            {QStringLiteral("background_image_640x360"),
             standin::pictureUrl(call, name + QStringLiteral("-b"), 640, 360)},
        };
    }
    QJsonObject empty = data;
    empty.insert(QStringLiteral("albums"), QJsonArray());
    if (replyFault(call, fault, empty))
        return;
    if (!definition) {
        standin::replyEnvelope(call.res, 404, QStringLiteral("专题不存在"), QJsonValue::Null);
        return;
    }
    QJsonArray albums;
    for (const QJsonValue& albumId : definition->value(QStringLiteral("albums")).toArray()) {
        if (std::optional<QJsonObject> album = albumItem(call, albumId.toString()))
            albums.append(*album);
    }
    data.insert(QStringLiteral("albums"), albums);
    standin::replyEnvelope(call.res, 200, QString(), data);
}

// A picture address on the scheme the request came in on (the store API is HTTPS).
QJsonValue onCallScheme(const Call& call, const QJsonValue& address)
{
    QString text = address.toString();
    if (call.scheme == "https" && text.startsWith(QLatin1String("http://")))
        text.replace(0, 4, QStringLiteral("https"));
    return text;
}

// One film of a shelf group; a film watched has the video and the position reached.
QJsonObject shelfFilm(const Call& call, const ShelfFilm& film)
{
    const std::optional<QJsonObject> album = standin::album(call, film.aid);
    if (!album)
        return {};
    const int episodes = std::max(1, album->value(QStringLiteral("episode_count")).toString().toInt());
    const int runtime = album->value(QStringLiteral("runtime_sec")).toInt(2700);
    return QJsonObject{
        {QStringLiteral("aid"), film.aid},
        {QStringLiteral("vid"), film.vid.isEmpty() ? film.aid + QStringLiteral("01") : film.vid},
        {QStringLiteral("name"), album->value(QStringLiteral("name"))},
        {QStringLiteral("type"), album->value(QStringLiteral("top_category_id"))},
        {QStringLiteral("episode_count"), episodes},
        {QStringLiteral("episode_latest"), episodes},
        {QStringLiteral("episode_now"), std::min(episodes, film.episode)},
        {QStringLiteral("imdb_score"), album->value(QStringLiteral("imdb_score"))},
        {QStringLiteral("episode_time_length"), runtime},
        {QStringLiteral("episode_time_position"), std::min(runtime, film.position)},
        // Milliseconds: beyond what 32 bits hold.
        {QStringLiteral("expire_time"), 4102444800000.0},
        {QStringLiteral("ver_big_pic"), onCallScheme(call, album->value(QStringLiteral("vert_image_480x660")))},
        {QStringLiteral("vert_image_240x330"), onCallScheme(call, album->value(QStringLiteral("vert_image_240x330")))},
    };
}

QJsonObject shelfGroup(const Call& call, const QList<ShelfFilm>& films, int maxCount)
{
    QJsonArray content;
    for (const ShelfFilm& film : films) {
        if (content.size() >= maxCount)
            break;
        const QJsonObject entry = shelfFilm(call, film);
        if (!entry.isEmpty())
            content.append(entry);
    }
    return QJsonObject{{QStringLiteral("total"), int(films.size())}, {QStringLiteral("content"), content}};
}

// The shelf as the service makes it for an account: the albums it watched, newest
// viewing first, those it follows and has not watched, and recommendations of neither.
Shelf accountShelf(const QString& passport)
{
    Shelf shelf;
    QSet<QString> seen;
    for (const QJsonValue& value : standin::accounts::watchRecords(passport)) {
        const QJsonObject record = value.toObject();
        const QString aid = record.value(QStringLiteral("aid")).toVariant().toString();
        if (aid.isEmpty() || seen.contains(aid))
            continue;
        seen.insert(aid);
        const QString vid = record.value(QStringLiteral("vid")).toVariant().toString();
        // A video id ends in its episode's number.
        const int episode = vid.size() > 2 ? std::max(1, vid.right(2).toInt()) : 1;
        shelf.history.append(
            {aid, vid, episode, record.value(QStringLiteral("episode_time_position")).toVariant().toString().toInt()});
    }
    for (const QString& aid : standin::accounts::followedAlbums(passport)) {
        if (!seen.contains(aid)) {
            seen.insert(aid);
            shelf.pend.append({aid, QString(), 0, 0});
        }
    }
    for (const char* aid : kRecommended) {
        if (!seen.contains(QLatin1String(aid)))
            shelf.recommend.append({QLatin1String(aid), QString(), 0, 0});
    }
    return shelf;
}

// A shelf a test set by album ids: its "history" films as if watched part way.
Shelf madeUpShelf(const Call& call, const QStringList& history, const QStringList& pend, const QStringList& recommend)
{
    Shelf shelf;
    for (const QString& aid : history) {
        const int index = int(shelf.history.size());
        const std::optional<QJsonObject> album = standin::album(call, aid);
        const int runtime = album ? album->value(QStringLiteral("runtime_sec")).toInt(2700) : 2700;
        shelf.history.append({aid, QString(), index + 2, runtime / (index + 2)});
    }
    for (const QString& aid : pend)
        shelf.pend.append({aid, QString(), 0, 0});
    for (const QString& aid : recommend)
        shelf.recommend.append({aid, QString(), 0, 0});
    return shelf;
}

void myFilms(Call& call)
{
    const std::optional<Fault> fault = takeFault(QStringLiteral("film/records"));
    const QJsonObject noGroups{{QStringLiteral("history"), QJsonObject{{QStringLiteral("total"), 0}}},
                               {QStringLiteral("pend"), QJsonObject{{QStringLiteral("total"), 0}}},
                               {QStringLiteral("recommend"), QJsonObject{{QStringLiteral("total"), 0}}}};
    if (replyFault(call, fault, noGroups))
        return;
    const QString passport = param(call, "passport");
    const QString token = param(call, "auth_token");
    if (passport.isEmpty() || token.isEmpty()) {
        standin::replyEnvelope(call.res, 401, QStringLiteral("请先登录"), QJsonValue::Null);
        return;
    }
    if (!standin::accounts::signedIn(passport, token)) {
        standin::replyEnvelope(call.res, 401, QStringLiteral("登录已过期，请重新登录"), QJsonValue::Null);
        return;
    }
    std::optional<SetShelf> set;
    {
        std::lock_guard lock(state().mutex);
        auto it = state().shelves.find(passport);
        if (it != state().shelves.end())
            set = it->second;
    }
    const Shelf shelf = set ? madeUpShelf(call, set->history, set->pend, set->recommend) : accountShelf(passport);
    const int maxCount = std::clamp(call.req.has_param("max_count") ? param(call, "max_count").toInt() : 6, 0, 50);
    replyNormal(call, fault,
                QJsonObject{{QStringLiteral("history"), shelfGroup(call, shelf.history, maxCount)},
                            {QStringLiteral("pend"), shelfGroup(call, shelf.pend, maxCount)},
                            {QStringLiteral("recommend"), shelfGroup(call, shelf.recommend, maxCount)}});
}

QStringList idsOf(const QJsonValue& value)
{
    QStringList ids;
    for (const QJsonValue& id : value.toArray())
        ids.append(id.isString() ? id.toString() : QString::number(id.toInteger()));
    return ids;
}

}  // namespace

STANDIN_AREA(catalogue)
{
    router.onReset([] {
        std::lock_guard lock(state().mutex);
        state().faults.clear();
        state().shelves.clear();
    });
    // Concurrent: a slow reply must not hold back the others.
    router.add("GET", Root::Catalogue, "channel/?", channel, true);
    router.add("GET", Root::Catalogue, "section/contents/?", sectionContents, true);
    router.add("GET", Root::Catalogue, "topic/([0-9A-Za-z_-]+)/?", topic, true);
    // Not concurrent: it reads the accounts' sessions, which belong to the handlers that
    // run one at a time (so a slow shelf holds those back).
    router.add("GET", Root::Store, "film/records/?", myFilms);

    router.add("POST", Root::Control, "catalogue/fault/?", [](Call& call) {
        const QJsonObject request = body(call);
        const QString path = request.value(QStringLiteral("path")).toString();
        Fault fault{
            request.value(QStringLiteral("mode")).toString(),   request.value(QStringLiteral("ms")).toInt(),
            request.value(QStringLiteral("status")).toInt(500), request.value(QStringLiteral("statusText")).toString(),
            request.value(QStringLiteral("times")).toInt(-1),   request.value(QStringLiteral("reply"))};
        std::lock_guard lock(state().mutex);
        if (fault.mode.isEmpty() || fault.mode == QLatin1String("normal"))
            state().faults.erase(path);
        else
            state().faults[path] = fault;
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "catalogue/shelf/?", [](Call& call) {
        const QJsonObject request = body(call);
        std::lock_guard lock(state().mutex);
        state().shelves[request.value(QStringLiteral("passport")).toString()] =
            SetShelf{idsOf(request.value(QStringLiteral("history"))), idsOf(request.value(QStringLiteral("pend"))),
                     idsOf(request.value(QStringLiteral("recommend")))};
        standin::replyJson(call.res, QJsonObject());
    });
}
