#pragma once
// The stand-in's router: every server (HTTP, HTTPS and the bad-certificate ones)
// hands each request here. Routes are a method, a root and a path pattern (a
// regular expression over the rest of the path); handlers run one at a time unless
// registered as concurrent, so areas keep plain in-memory state. Every request
// outside the control root is recorded for tests. A path no route takes is
// answered from the fixture files of its root, else with a 404 envelope.

#include <httplib.h>

#include <QJsonObject>
#include <QJsonValue>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace standin {

enum class Root { Catalogue, Push, Store, Web, Control };

// The path prefix of a root ("/v3/", "/v1/", "/api/", "/", "/_control/").
const char* rootPrefix(Root root);
// The fixture folder of a root under the data folder ("catalogue", "push", "store", "web").
const char* rootFolder(Root root);

class StateFile;

struct Call {
    const httplib::Request& req;
    httplib::Response& res;
    std::smatch match;      // captures of the route's pattern
    std::string scheme;     // "http" or "https"
    long long serial = 0;   // number of the request since start
    const class Router* router = nullptr;
};
using Handler = std::function<void(Call& call)>;

class Router {
public:
    explicit Router(std::string dataFolder);
    ~Router();

    // method: "GET", "POST", ... or "*" for any. pattern matches the path after the root.
    void add(const std::string& method, Root root, const std::string& pattern, Handler handler,
             bool concurrent = false);
    // Runs on POST /_control/reset, after the request log is cleared.
    void onReset(std::function<void()> reset);
    // Runs when the process stops, after the servers ended: areas end their own work.
    void onStop(std::function<void()> stop);
    // What an area keeps across runs (accounts, orders): save gives it as a JSON object,
    // load takes back what save gave in an earlier run. Both run as handlers do.
    void keep(const std::string& area, std::function<QJsonObject()> save, std::function<void(const QJsonObject&)> load);
    // Loads the areas' kept state from the file (a damaged file is set aside, with a
    // message) and from then on writes it there after every request that may change
    // it. Call once, after every area registered.
    void useStateFile(std::unique_ptr<StateFile> file);
    void stop();

    // Entry point of the servers. A reply of text or JSON goes out gzip-encoded when
    // the request accepts it.
    void handle(const std::string& scheme, const httplib::Request& req, httplib::Response& res);

    // The recorded requests (oldest first), filtered by exact path when not empty.
    QJsonObject requests(const std::string& path, const std::string& method) const;
    void reset();
    // Holds the next `times` requests to exactly that path (every one when times < 1):
    // beforeMs before the handler runs (without blocking the other handlers), afterMs
    // between the handler's work and its reply going out. Both zero ends the hold.
    void hold(const std::string& path, int beforeMs, int afterMs, int times);
    // A reply that takes the place of the service's own, for the failures a client must
    // live with: the connection cut mid-body, or exactly that status, content type,
    // Content-Encoding (sent as it is, so "gzip" over bytes that are none is a corrupt
    // one) and body. With acted the handler does its work first.
    struct Replacement {
        bool acted = false;
        bool drop = false;
        int status = 200;
        std::string type = "application/json; charset=utf-8";
        std::string encoding;
        std::string body;
        int times = 1;
    };
    // Replaces the replies of the next `times` requests to exactly that path (every one
    // when times < 1).
    void replaceReplies(const std::string& path, const Replacement& replacement);

    [[nodiscard]] const std::string& dataFolder() const { return m_dataFolder; }
    // Set when the process is stopping: slow handlers end their waits.
    static std::atomic<bool>& stopping();

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
        bool concurrent;
    };
    void route(const std::string& scheme, const httplib::Request& req, httplib::Response& res);
    bool serveFixture(Root root, const std::string& rest, Call& call);
    QJsonObject record(const Call& call) const;
    // Writes the kept state when it changed; called holding m_handlerMutex.
    void saveKept();

    std::string m_dataFolder;
    std::vector<Route> m_routes;
    std::vector<std::function<void()>> m_resets;
    std::vector<std::function<void()>> m_stops;
    struct Kept {
        std::string area;
        std::function<QJsonObject()> save;
        std::function<void(const QJsonObject&)> load;
    };
    std::vector<Kept> m_kept;
    std::unique_ptr<StateFile> m_stateFile;
    std::mutex m_handlerMutex;
    mutable std::mutex m_logMutex;
    std::vector<QJsonObject> m_log;
    struct Hold {
        int beforeMs = 0;
        int afterMs = 0;
        int times = 0;
    };
    std::optional<Hold> takeHold(const std::string& path);
    std::optional<Replacement> takeReplacement(const std::string& path);
    std::mutex m_holdMutex;  // m_holds, m_replacements
    std::map<std::string, Hold> m_holds;
    std::map<std::string, Replacement> m_replacements;
    std::atomic<long long> m_serial{0};
};

// The stand-in's clock, in ms since 1970: the wall clock, moved on by POST
// /_control/clock (what ends with time can be tested without waiting for it) and back to
// the wall clock at a reset. Every time the service keeps or compares is read here. Any
// thread.
qint64 nowMs();
// Moves the clock on by ms (not back: a negative ms moves nothing).
void advanceClock(qint64 ms);
void resetClock();

// The longest delay any control of the stand-in gives a reply: past the client's 60 s
// time-out, so that a test can reach it.
constexpr int kMaxDelayMs = 120000;
// Waits ms milliseconds (clamped to 0 .. kMaxDelayMs); ends early when the process stops.
void waitFor(int ms);

// Replies: a JSON value, or the service's envelope {"status","statusText","data"}.
void replyJson(httplib::Response& res, const QJsonValue& value, int httpStatus = 200);
QJsonObject envelope(int status, const QString& statusText, const QJsonValue& data);
void replyEnvelope(httplib::Response& res, int status, const QString& statusText, const QJsonValue& data,
                   int httpStatus = 200);
// A request's query items and form fields (query first), and its JSON body if any.
QJsonObject paramsOf(const httplib::Request& req);
QJsonValue jsonBodyOf(const httplib::Request& req);
// The request's header fields, names in lower case (the server's own address
// entries left out).
QJsonObject headersOf(const httplib::Request& req);

// Makes the media the stand-in serves, if the build has none yet; false when it could not.
bool makeMedia();

// The areas of the service register their routes here, each from its own file:
//   STANDIN_AREA(push) { router.add("POST", Root::Push, "devices/", ...); }
class Areas {
public:
    static void add(const char* name, void (*registerRoutes)(Router&));
    static void registerAll(Router& router);
};

}  // namespace standin

#define STANDIN_AREA(name)                                                                          \
    static void standinArea_##name(standin::Router& router);                                       \
    [[maybe_unused]] static const bool standinAreaAdded_##name =                                   \
        (standin::Areas::add(#name, &standinArea_##name), true);                                   \
    static void standinArea_##name(standin::Router& router)
