// Local stand-in of the cinema service for tests and the demo run.
//
//   service-standin [--port N] [--host ADDR] [--state-dir DIR] [--state-file FILE] [--data DIR]
//                   [--keep-alive]
//   service-standin --make-media
//
// Serves the catalogue ("/v3/") and web roots over HTTP, the store ("/api/") and push
// ("/v1/") roots over HTTPS with a test CA made at start-up, and the same routes
// over HTTPS with a self-signed and with an expired certificate, and with one of a CA
// nobody trusts; one more port accepts connections and closes them at once. --port 0
// (the default) picks free ports; --port N uses N to N+5. When everything listens it prints one line of
// JSON with the ports, the roots, the CA file and the file of the leaf it signed (with
// its key, for tests' own servers), then serves until it is killed
// or, when its standard input is a pipe, until that pipe closes. Connections are
// closed after each reply unless --keep-alive asks to keep them for the next request,
// as a real service does: an idle one for 5 s, as a common web server keeps it (the
// demo run and measurements of a phone-like link want that; tests stop the stand-in
// sooner without it). --state-file keeps what the service keeps for its
// users (accounts, sessions, rights, orders, bought films) in FILE across runs; without
// it everything starts empty. A second stand-in started on a FILE in use refuses, with
// a message, and ends with status 3. --make-media makes the media it serves and ends: the
// build runs it, so no test waits for the encoder.

#include "Router.h"
#include "StateFile.h"
#include "Tls.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

// The exit status of a stand-in whose state file another one keeps.
constexpr int kStateInUse = 3;

void onSignal(int)
{
    g_stop = true;
}

struct Options {
    int port = 0;
    std::string host = "127.0.0.1";
    std::string stateDir;
    std::string stateFile;
    std::string dataDir = STANDIN_DATA_DIR;
    bool keepAlive = false;
    bool makeMedia = false;
};

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* value = nullptr;
        if (arg == "--port" && (value = next()))
            options.port = std::atoi(value);
        else if (arg == "--host" && (value = next()))
            options.host = value;
        else if (arg == "--state-dir" && (value = next()))
            options.stateDir = value;
        else if (arg == "--state-file" && (value = next()))
            options.stateFile = value;
        else if (arg == "--data" && (value = next()))
            options.dataDir = value;
        else if (arg == "--keep-alive")
            options.keepAlive = true;
        else if (arg == "--make-media")
            options.makeMedia = true;
        else
            return false;
    }
    return options.port >= 0 && options.port < 65531;
}

// A listener that accepts connections and closes them without a word.
class ClosingListener {
public:
    bool bind(const std::string& host, int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        int yes = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
            return false;
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 16) != 0)
            return false;
        socklen_t length = sizeof address;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        return true;
    }
    void run()
    {
        while (!g_stop && !standin::Router::stopping()) {
            pollfd entry{m_fd, POLLIN, 0};
            if (::poll(&entry, 1, 100) > 0) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client >= 0)
                    ::close(client);
            }
        }
    }
    ~ClosingListener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    [[nodiscard]] int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

void configure(httplib::Server& server, standin::Router& router, const std::string& scheme, bool keepAlive)
{
    // Without this, stop() waits seconds for every idle keep-alive connection.
    server.set_keep_alive_max_count(keepAlive ? 1000 : 1);
    // An idle connection is closed after 5 s, as a common web server's default does:
    // a client that waited longer opens a new one.
    server.set_keep_alive_timeout(5);
    // A push long-poll holds its worker for up to 30 s even when its client is gone
    // (killed clients in a measuring loop), so the default eight workers starved.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_payload_max_length(64 * 1024 * 1024);
    auto handler = [&router, scheme](const httplib::Request& req, httplib::Response& res) {
        router.handle(scheme, req, res);
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
}

bool bindServer(httplib::Server& server, const std::string& host, int port, int& bound)
{
    if (port == 0) {
        bound = server.bind_to_any_port(host);
        return bound > 0;
    }
    bound = port;
    return server.bind_to_port(host, port);
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(
            stderr,
            "usage: service-standin [--port N] [--host ADDR] [--state-dir DIR] [--state-file FILE] [--data DIR]\n"
            "                       [--keep-alive]\n"
            "       service-standin --make-media\n");
        return 2;
    }
    if (options.makeMedia) {
        // Stopped, it ends its encoder rather than leave it behind.
        standin::Router::stopping() = false;
        std::signal(SIGTERM, [](int) { standin::Router::stopping() = true; });
        std::signal(SIGINT, [](int) { standin::Router::stopping() = true; });
        if (standin::makeMedia())
            return 0;
        std::fprintf(stderr, "service-standin: could not make the media (is gst-launch-1.0 with openh264enc there?)\n");
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    // Before anything listens: a second stand-in on a kept state would lose what the
    // first one's users do, whichever writes last.
    std::unique_ptr<standin::StateFile> stateFile;
    if (!options.stateFile.empty()) {
        stateFile = std::make_unique<standin::StateFile>(QString::fromStdString(options.stateFile));
        if (!stateFile->lock())
            return kStateInUse;
    }

    if (options.stateDir.empty()) {
        char pattern[] = "/tmp/service-standin-XXXXXX";
        if (!::mkdtemp(pattern)) {
            std::perror("mkdtemp");
            return 1;
        }
        options.stateDir = pattern;
    }
    QDir().mkpath(QString::fromStdString(options.stateDir));

    standin::Certificates certificates = standin::makeCertificates();
    if (!certificates.ca.cert || !certificates.leaf.cert || !certificates.selfSigned.cert || !certificates.expired.cert
        || !certificates.otherLeaf.cert) {
        std::fprintf(stderr, "service-standin: could not make the test certificates\n");
        return 1;
    }
    const std::string caFile = options.stateDir + "/ca.pem";
    if (!standin::writePem(certificates.ca.cert.get(), caFile)) {
        std::fprintf(stderr, "service-standin: could not write %s\n", caFile.c_str());
        return 1;
    }
    const std::string leafFile = options.stateDir + "/leaf.pem";
    if (!standin::writeIdentityPem(certificates.leaf, leafFile)) {
        std::fprintf(stderr, "service-standin: could not write %s\n", leafFile.c_str());
        return 1;
    }

    standin::Router router(options.dataDir);
    standin::Areas::registerAll(router);
    if (stateFile)
        router.useStateFile(std::move(stateFile));

    httplib::Server http;
    httplib::SSLServer https(certificates.leaf.cert.get(), certificates.leaf.key.get());
    httplib::SSLServer selfSigned(certificates.selfSigned.cert.get(), certificates.selfSigned.key.get());
    httplib::SSLServer expired(certificates.expired.cert.get(), certificates.expired.key.get());
    httplib::SSLServer otherCa(certificates.otherLeaf.cert.get(), certificates.otherLeaf.key.get());
    if (!https.is_valid() || !selfSigned.is_valid() || !expired.is_valid() || !otherCa.is_valid()) {
        std::fprintf(stderr, "service-standin: TLS set-up failed\n");
        return 1;
    }
    configure(http, router, "http", options.keepAlive);
    configure(https, router, "https", options.keepAlive);
    configure(selfSigned, router, "https", options.keepAlive);
    configure(expired, router, "https", options.keepAlive);
    configure(otherCa, router, "https", options.keepAlive);

    const int base = options.port;
    int httpPort = 0, httpsPort = 0, selfSignedPort = 0, expiredPort = 0, otherCaPort = 0;
    ClosingListener closing;
    if (!bindServer(http, options.host, base, httpPort)
        || !bindServer(https, options.host, base ? base + 1 : 0, httpsPort)
        || !bindServer(selfSigned, options.host, base ? base + 2 : 0, selfSignedPort)
        || !bindServer(expired, options.host, base ? base + 3 : 0, expiredPort)
        || !closing.bind(options.host, base ? base + 4 : 0)
        || !bindServer(otherCa, options.host, base ? base + 5 : 0, otherCaPort)) {
        std::fprintf(stderr, "service-standin: could not listen on %s\n", options.host.c_str());
        return 1;
    }

    std::vector<std::thread> threads;
    for (httplib::Server* server :
         std::initializer_list<httplib::Server*>{&http, &https, &selfSigned, &expired, &otherCa})
        threads.emplace_back([server] { server->listen_after_bind(); });
    threads.emplace_back([&closing] { closing.run(); });

    const QString host = QString::fromStdString(options.host);
    auto root = [&](const char* scheme, int port, const char* path) {
        return QStringLiteral("%1://%2:%3%4").arg(QLatin1String(scheme), host).arg(port).arg(QLatin1String(path));
    };
    const QJsonObject line{
        {QStringLiteral("pid"), int(::getpid())},
        {QStringLiteral("http"), httpPort},
        {QStringLiteral("https"), httpsPort},
        {QStringLiteral("httpsSelfSigned"), selfSignedPort},
        {QStringLiteral("httpsExpired"), expiredPort},
        {QStringLiteral("httpsOtherCa"), otherCaPort},
        {QStringLiteral("closing"), closing.port()},
        {QStringLiteral("catalogueRoot"), root("http", httpPort, standin::rootPrefix(standin::Root::Catalogue))},
        {QStringLiteral("pushRoot"), root("https", httpsPort, standin::rootPrefix(standin::Root::Push))},
        {QStringLiteral("storeRoot"), root("https", httpsPort, standin::rootPrefix(standin::Root::Store))},
        {QStringLiteral("webHost"), QStringLiteral("%1:%2").arg(host).arg(httpPort)},
        {QStringLiteral("controlRoot"), root("http", httpPort, standin::rootPrefix(standin::Root::Control))},
        {QStringLiteral("caFile"), QString::fromStdString(caFile)},
        {QStringLiteral("leafFile"), QString::fromStdString(leafFile)},
    };
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    // Watch standard input only when it is a pipe: a demo run started in the
    // background has /dev/null there.
    struct stat in {};
    const bool watchInput = ::fstat(STDIN_FILENO, &in) == 0 && (S_ISFIFO(in.st_mode) || S_ISSOCK(in.st_mode));
    while (!g_stop) {
        if (!watchInput) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        pollfd entry{STDIN_FILENO, POLLIN, 0};
        if (::poll(&entry, 1, 100) > 0) {
            char buffer[256];
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;
        }
    }

    standin::Router::stopping() = true;
    g_stop = true;
    for (httplib::Server* server :
         std::initializer_list<httplib::Server*>{&http, &https, &selfSigned, &expired, &otherCa})
        server->stop();
    for (std::thread& thread : threads)
        thread.join();
    router.stop();
    return 0;
}
