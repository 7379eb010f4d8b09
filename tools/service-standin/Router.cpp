/*
 * Takes a request from arrival to reply: it is logged, delayed or given a replaced reply when a
 * test asked for that, then answered by the first matching route, a fixture file or a 404, and
 * compressed last. Control requests skip the log, the delays and the replacements. Handlers run
 * one at a time under m_handlerMutex unless their route is concurrent, while the log and the hold
 * and replacement tables have mutexes of their own. Areas add their routes and callbacks through
 * registerAll; useStateFile has to come after that, because it loads only the areas kept by then.
 */
#include "Router.h"

#include "Compression.h"
#include "StateFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <algorithm>
#include <chrono>
#include <thread>
#include <map>

namespace standin {

namespace {

// The log drops its oldest entries beyond this count. The body limit cuts only the logged copy of
// a body or file; handlers see all of it.
constexpr size_t kLogLimit = 4000;
constexpr size_t kBodyLimit = 64 * 1024;

// The length is passed along, so text with a zero byte in it is not cut there.
QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A static inside the function is built on first use, so an Areas::add made during static
// initialisation finds the table ready, whatever order the source files start in.
std::map<std::string, void (*)(Router&)>& areaTable()
{
    static std::map<std::string, void (*)(Router&)> table;
    return table;
}

bool hasPrefix(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Starts from a fresh response, so no header or body set by a handler that already ran is left in
// the reply.
void replace(httplib::Response& res, const Router::Replacement& replacement)
{
    res = httplib::Response();
    res.status = replacement.status;
    if (replacement.drop) {
        // Declares more than it sends, then closes.
        res.status = 200;
        res.set_content_provider(100, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
            // Returning false tells httplib that the provider failed, so it gives up the reply
            // instead of asking for the remaining bytes.
            if (offset > 0)
                return false;
            static const char part[] = "{\"status\":200,\"sta";
            sink.write(part, sizeof part - 1);
            return false;
        });
        return;
    }
    // Only labels the body, whose bytes go out as given. The label also keeps compressForClient
    // from encoding it.
    if (!replacement.encoding.empty())
        res.set_header("Content-Encoding", replacement.encoding);
    if (replacement.type.empty())
        res.body = replacement.body;
    else
        res.set_content(replacement.body, replacement.type);
}

}  // namespace

// Each prefix ends in a slash, so route patterns are written without a leading one. The web prefix
// "/" fits every path, and so has to be tried after the others.
const char* rootPrefix(Root root)
{
    switch (root) {
    case Root::Catalogue: return "/v3/";
    case Root::Push: return "/v1/";
    case Root::Store: return "/api/";
    case Root::Control: return "/_control/";
    case Root::Web: break;
    }
    return "/";
}

const char* rootFolder(Root root)
{
    switch (root) {
    case Root::Catalogue: return "catalogue";
    case Root::Push: return "push";
    case Root::Store: return "store";
    case Root::Control: return "control";
    case Root::Web: break;
    }
    return "web";
}

// Sleeps in 5 ms steps so that stop can cut a long wait short. The steady clock keeps the wait
// apart from advanceClock and from changes of the system time.
void waitFor(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::clamp(ms, 0, kMaxDelayMs));
    while (std::chrono::steady_clock::now() < end && !Router::stopping())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

namespace {
std::atomic<qint64> g_clockAhead{0};
}  // namespace

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch() + g_clockAhead.load();
}

// Steps add up: 1000 and then 500 put nowMs 1500 ms ahead until resetClock. Zero and negative
// steps are ignored, so this never turns the clock back.
void advanceClock(qint64 ms)
{
    if (ms > 0)
        g_clockAhead += ms;
}

void resetClock()
{
    g_clockAhead = 0;
}

// Static, so that waitFor can read it without having a router.
std::atomic<bool>& Router::stopping()
{
    static std::atomic<bool> flag{false};
    return flag;
}

Router::Router(std::string dataFolder) : m_dataFolder(std::move(dataFolder)) {}

Router::~Router() = default;

// Routes are tried in the order added and the pattern must match the whole path, so a narrow
// pattern has to be added before a broad one that also fits.
void Router::add(const std::string& method, Root root, const std::string& pattern, Handler handler, bool concurrent)
{
    m_routes.push_back({method, std::regex(std::string(rootPrefix(root)) + pattern), std::move(handler), concurrent});
}

void Router::onReset(std::function<void()> reset)
{
    m_resets.push_back(std::move(reset));
}

void Router::onStop(std::function<void()> stop)
{
    m_stops.push_back(std::move(stop));
}

// The area name is the key its state is saved under; under a new name, state saved before is no
// longer found.
void Router::keep(const std::string& area, std::function<QJsonObject()> save,
                  std::function<void(const QJsonObject&)> load)
{
    m_kept.push_back({area, std::move(save), std::move(load)});
}

// Every kept area is loaded, with an empty object when the file has nothing for it, so a load
// callback has to accept one.
void Router::useStateFile(std::unique_ptr<StateFile> file)
{
    std::lock_guard lock(m_handlerMutex);
    m_stateFile = std::move(file);
    const QJsonObject areas = m_stateFile->load();
    for (const Kept& kept : m_kept)
        kept.load(areas.value(qs(kept.area)).toObject());
}

// Called with m_handlerMutex held, so that no serial handler changes an area while its state is
// gathered.
void Router::saveKept()
{
    if (!m_stateFile)
        return;
    QJsonObject areas;
    for (const Kept& kept : m_kept)
        areas.insert(qs(kept.area), kept.save());
    m_stateFile->save(areas);
}

// The flag goes up first, so requests waiting in waitFor start to return before the callbacks run.
void Router::stop()
{
    stopping() = true;
    for (const auto& stop : m_stops)
        stop();
}

QJsonObject Router::record(const Call& call) const
{
    const httplib::Request& req = call.req;
    const QJsonObject headers = headersOf(req);
    // The query is logged as sent besides the decoded params: "/v3/list?a=1&a=2" keeps "a=1&a=2"
    // here, while params holds only the first a.
    const size_t mark = req.target.find('?');
    const std::string rawQuery = mark == std::string::npos ? std::string() : req.target.substr(mark + 1);
    QJsonArray files;
    for (const auto& [name, file] : req.files) {
        files.append(QJsonObject{{QStringLiteral("name"), qs(file.name)},
                                 {QStringLiteral("filename"), qs(file.filename)},
                                 {QStringLiteral("contentType"), qs(file.content_type)},
                                 {QStringLiteral("size"), qint64(file.content.size())},
                                 {QStringLiteral("content"),
                                  qs(file.content.substr(0, std::min(file.content.size(), kBodyLimit)))}});
    }
    QJsonObject entry{{QStringLiteral("serial"), call.serial},
                      {QStringLiteral("scheme"), qs(call.scheme)},
                      {QStringLiteral("method"), qs(req.method)},
                      {QStringLiteral("path"), qs(req.path)},
                      {QStringLiteral("query"), qs(rawQuery)},
                      {QStringLiteral("headers"), headers},
                      {QStringLiteral("params"), paramsOf(req)},
                      {QStringLiteral("files"), files},
                      {QStringLiteral("body"), qs(req.body.substr(0, std::min(req.body.size(), kBodyLimit)))}};
    // Undefined means that there was no readable JSON body; the key is then left out of the entry.
    const QJsonValue json = jsonBodyOf(req);
    if (!json.isUndefined())
        entry.insert(QStringLiteral("json"), json);
    return entry;
}

// Compression stands outside route because route returns from several places, and each of those
// replies has to pass through it.
void Router::handle(const std::string& scheme, const httplib::Request& req, httplib::Response& res)
{
    route(scheme, req, res);
    compressForClient(req, res);
}

void Router::route(const std::string& scheme, const httplib::Request& req, httplib::Response& res)
{
    // Control requests use up serials too, so the logged serials can have gaps.
    Call call{req, res, {}, scheme, ++m_serial, this};
    const bool control = hasPrefix(req.path, rootPrefix(Root::Control));
    if (!control) {
        // Logged before any delay, so a test can see the request while its reply is still held
        // back. The entry is built before the lock is taken, to keep the lock short.
        QJsonObject entry = record(call);
        std::lock_guard lock(m_logMutex);
        m_log.push_back(std::move(entry));
        if (m_log.size() > kLogLimit)
            m_log.erase(m_log.begin(), m_log.begin() + std::ptrdiff_t(m_log.size() - kLogLimit));
    }

    const Hold held = control ? Hold() : takeHold(req.path).value_or(Hold());
    waitFor(held.beforeMs);
    // Looked up after the first wait, so a replacement set while the request was held still
    // applies to it.
    const std::optional<Replacement> replacement = control ? std::nullopt : takeReplacement(req.path);
    // Without acted the handler never runs. With it the handler does its work below, and only its
    // reply is swapped.
    if (replacement && !replacement->acted) {
        replace(res, *replacement);
        waitFor(held.afterMs);
        return;
    }
    for (const Route& route : m_routes) {
        if (route.method != "*" && route.method != req.method)
            continue;
        if (!std::regex_match(req.path, call.match, route.pattern))
            continue;
        // A concurrent handler runs without the mutex and without a save after it, so it has to
        // guard the state it shares, but it can take long without blocking the others.
        if (route.concurrent) {
            route.handler(call);
        } else {
            // The lock ends with this block, before the wait that follows it.
            std::lock_guard lock(m_handlerMutex);
            route.handler(call);
            // Before the reply leaves: a client told "done" finds it done after a restart.
            // Some GETs change state too (a prepay makes an order).
            saveKept();
        }
        if (replacement)
            replace(res, *replacement);
        // The work is done (and the other handlers free to run); only the reply waits.
        waitFor(held.afterMs);
        return;
    }

    // A fixture does no work: a replacement is its reply, acted or not.
    if (replacement) {
        replace(res, *replacement);
        return;
    }
    // Web comes last as its prefix fits every path: "/v3/x" is looked for as catalogue/x.json
    // first, then as web/v3/x.json.
    for (Root root : {Root::Catalogue, Root::Push, Root::Store, Root::Web}) {
        const std::string prefix = rootPrefix(root);
        if (hasPrefix(req.path, prefix) && serveFixture(root, req.path.substr(prefix.size()), call))
            return;
    }
    replyEnvelope(res, 404, QStringLiteral("not found"), QJsonObject(), 404);
}

bool Router::serveFixture(Root root, const std::string& rest, Call& call)
{
    // Fixture files: <data>/<root folder>/<path without its trailing slash>.json
    std::string name = rest;
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    // Refuses names that could lead out of the root's folder, and the empty name left by a path
    // that is only the prefix.
    if (name.empty() || name.find("..") != std::string::npos || name.find('\\') != std::string::npos ||
        name.front() == '/')
        return false;
    QFile file(qs(m_dataFolder + "/" + rootFolder(root) + "/" + name + ".json"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    call.res.status = 200;
    call.res.set_content(bytes.toStdString(), "application/json; charset=utf-8");
    return true;
}

// Two delays of zero or less remove the hold. Otherwise a new hold replaces the path's earlier
// one, and times of zero or less keeps it until it is removed or reset.
void Router::hold(const std::string& path, int beforeMs, int afterMs, int times)
{
    std::lock_guard lock(m_holdMutex);
    if (beforeMs <= 0 && afterMs <= 0)
        m_holds.erase(path);
    else
        m_holds[path] = Hold{std::max(0, beforeMs), std::max(0, afterMs), times};
}

std::optional<Router::Hold> Router::takeHold(const std::string& path)
{
    std::lock_guard lock(m_holdMutex);
    auto it = m_holds.find(path);
    if (it == m_holds.end())
        return std::nullopt;
    const Hold hold = it->second;
    // Only a positive count runs down: with times 2 the first request leaves 1, and the second
    // reaches 0 and erases the entry. The copy above is still valid after that.
    if (it->second.times > 0 && --it->second.times == 0)
        m_holds.erase(it);
    return hold;
}

// Replaces an earlier entry for the path along with its count. With times at zero it stays until
// the next one or a reset.
void Router::replaceReplies(const std::string& path, const Replacement& replacement)
{
    std::lock_guard lock(m_holdMutex);
    m_replacements[path] = replacement;
}

std::optional<Router::Replacement> Router::takeReplacement(const std::string& path)
{
    std::lock_guard lock(m_holdMutex);
    auto it = m_replacements.find(path);
    if (it == m_replacements.end())
        return std::nullopt;
    const Replacement replacement = it->second;
    if (it->second.times > 0 && --it->second.times == 0)
        m_replacements.erase(it);
    return replacement;
}

// An empty path or method matches every entry. The path is compared exactly and without its query;
// entries come oldest first.
QJsonObject Router::requests(const std::string& path, const std::string& method) const
{
    QJsonArray list;
    std::lock_guard lock(m_logMutex);
    for (const QJsonObject& entry : m_log) {
        if (!path.empty() && entry.value(QStringLiteral("path")).toString() != qs(path))
            continue;
        if (!method.empty() && entry.value(QStringLiteral("method")).toString() != qs(method))
            continue;
        list.append(entry);
    }
    return QJsonObject{{QStringLiteral("count"), list.size()}, {QStringLiteral("requests"), list}};
}

// The log and the tables are cleared under their own short locks. The handler mutex is then held
// through the callbacks and the save, so no serial handler sees the areas half reset and the state
// file gets the cleared state.
void Router::reset()
{
    {
        std::lock_guard lock(m_logMutex);
        m_log.clear();
    }
    {
        std::lock_guard lock(m_holdMutex);
        m_holds.clear();
        m_replacements.clear();
    }
    resetClock();
    std::lock_guard lock(m_handlerMutex);
    for (const auto& reset : m_resets)
        reset();
    saveKept();
}

void replyJson(httplib::Response& res, const QJsonValue& value, int httpStatus)
{
    QByteArray bytes;
    if (value.isObject())
        bytes = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        bytes = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    res.status = httpStatus;
    res.set_content(bytes.toStdString(), "application/json; charset=utf-8");
}

QJsonObject envelope(int status, const QString& statusText, const QJsonValue& data)
{
    return QJsonObject{{QStringLiteral("status"), status},
                       {QStringLiteral("statusText"), statusText},
                       {QStringLiteral("data"), data}};
}

void replyEnvelope(httplib::Response& res, int status, const QString& statusText, const QJsonValue& data,
                   int httpStatus)
{
    replyJson(res, envelope(status, statusText, data), httpStatus);
}

// The first value of a repeated name is kept: "a=1&a=2" gives "1".
QJsonObject paramsOf(const httplib::Request& req)
{
    QJsonObject params;
    for (const auto& [name, value] : req.params) {
        const QString key = qs(name);
        if (!params.contains(key))
            params.insert(key, qs(value));
    }
    return params;
}

// Names are lowered so that a lookup need not know the case sent. The four names left out are
// entries httplib adds about the connection, and of a repeated header the last value stays.
QJsonObject headersOf(const httplib::Request& req)
{
    QJsonObject headers;
    for (const auto& [name, value] : req.headers) {
        const std::string key = lower(name);
        if (key == "remote_addr" || key == "remote_port" || key == "local_addr" || key == "local_port")
            continue;
        headers.insert(qs(key), qs(value));
    }
    return headers;
}

QJsonValue jsonBodyOf(const httplib::Request& req)
{
    // Looks for "json" anywhere in the type, so "application/json; charset=utf-8" and
    // "application/problem+json" both count.
    if (lower(req.get_header_value("Content-Type")).find("json") == std::string::npos || req.body.empty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &error);
    if (error.error != QJsonParseError::NoError)
        return QJsonValue(QJsonValue::Undefined);
    if (document.isArray())
        return document.array();
    return document.object();
}

// A second area with the same name takes the place of the first.
void Areas::add(const char* name, void (*registerRoutes)(Router&))
{
    areaTable()[name] = registerRoutes;
}

// The table is sorted by name, so areas register in that order, not the order they were added in;
// where patterns of two areas overlap, the area first by name wins.
void Areas::registerAll(Router& router)
{
    for (const auto& [name, registerRoutes] : areaTable())
        registerRoutes(router);
}

}  // namespace standin
