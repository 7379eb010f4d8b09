#pragma once
// Runs the local service stand-in for a test executable: starts it on free
// loopback ports, points the client's configuration at it through the
// environment (KP_STORE_ROOT, KP_CATALOGUE_ROOT, KP_PUSH_ROOT, KP_WEB_HOST,
// KP_EXTRA_CA_FILE), answers questions about the requests it received, and stops
// it (restoring the environment) when it is stopped or destroyed. Its queries
// block without running the event loop. Main thread. Test fixtures get one per
// suite by deriving from testsupport::StandInTest (StandInTest.h).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QProcess;
class QTemporaryDir;

namespace testsupport {

class StandIn final {
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Starts the stand-in (with these arguments added, e.g. "--keep-alive") and sets
    // the environment; false (with a reason) when it did not come up within a few
    // seconds.
    bool start(QString* error = nullptr, const QStringList& arguments = {});
    void stop();
    [[nodiscard]] bool isRunning() const;

    // The roots as the client is configured with them.
    [[nodiscard]] QString catalogueRoot() const { return m_catalogueRoot; }  // http://127.0.0.1:P/v3/
    [[nodiscard]] QString pushRoot() const { return m_pushRoot; }            // https://127.0.0.1:Q/v1/
    [[nodiscard]] QString storeRoot() const { return m_storeRoot; }          // https://127.0.0.1:Q/api/
    [[nodiscard]] QString webHost() const { return m_webHost; }              // 127.0.0.1:P
    [[nodiscard]] QString caFile() const { return m_caFile; }
    // The certificate the https listener shows (signed by the CA of caFile(), for
    // 127.0.0.1) followed by its private key, in PEM.
    [[nodiscard]] QString leafFile() const { return m_leafFile; }

    [[nodiscard]] int httpPort() const { return m_httpPort; }
    [[nodiscard]] int httpsPort() const { return m_httpsPort; }
    [[nodiscard]] int selfSignedPort() const { return m_selfSignedPort; }  // HTTPS, self-signed leaf
    [[nodiscard]] int expiredPort() const { return m_expiredPort; }        // HTTPS, expired leaf of the test CA
    [[nodiscard]] int otherCaPort() const { return m_otherCaPort; }        // HTTPS, leaf of a CA nobody trusts
    [[nodiscard]] int closingPort() const { return m_closingPort; }        // accepts and closes at once

    // Absolute URLs of a path ("/v3/_test/echo") on each listener.
    [[nodiscard]] QString httpUrl(const QString& path) const;
    [[nodiscard]] QString httpsUrl(const QString& path) const;
    [[nodiscard]] QString selfSignedUrl(const QString& path) const;
    [[nodiscard]] QString expiredUrl(const QString& path) const;
    [[nodiscard]] QString otherCaUrl(const QString& path) const;
    [[nodiscard]] QString closingUrl(const QString& path) const;
    // A URL of the "_test/raw" route answering exactly with that status, content
    // type and body (and Cache-Control when given), under the catalogue root.
    [[nodiscard]] QString rawUrl(int status, const QString& contentType, const QByteArray& body,
                                 const QString& cacheControl = {}) const;

    // The recorded requests to exactly that path (oldest first), each an object with
    // "serial", "scheme", "method", "path", "query", "headers" (names in lower case),
    // "params" (query and form fields), "files", "body" and, for JSON bodies, "json".
    [[nodiscard]] QJsonArray requests(const QString& path, const QString& method = {}) const;
    [[nodiscard]] int requestCount(const QString& path, const QString& method = {}) const;
    // The last one, or an empty object.
    [[nodiscard]] QJsonObject lastRequest(const QString& path) const;
    // The address a recorded request was sent to, its query as it came.
    [[nodiscard]] static QUrl urlOf(const QJsonObject& request);
    // Forgets the recorded requests and every area's state.
    bool reset() const;
    // The next request to exactly that path ("/api/x") gets this reply in place of the
    // service's: {"drop": true} cuts the connection mid-body, else {"status", "type",
    // "encoding", "body"}; {"acted": true} lets the service do its work first. "times"
    // says for how many requests (0 every one).
    bool replaceReply(const QString& path, const QJsonObject& reply) const;
    // The account's live session tokens.
    [[nodiscard]] QStringList sessions(const QString& passport) const;
    // A request of the account with that token, as another of its clients would send:
    // true when the service took the token.
    bool useToken(const QString& passport, const QString& token) const;

    // A loopback port that nothing listens on (for "cannot connect" cases).
    [[nodiscard]] static int unusedPort();
    // The stand-in's executable.
    [[nodiscard]] static QString program();

    // GET or POST to the stand-in's control root without the client's stack.
    [[nodiscard]] QByteArray control(const QByteArray& method, const QString& pathAndQuery) const;

private:
    void setEnvironment();
    void restoreEnvironment();

    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QTemporaryDir> m_stateDir;
    QMap<QByteArray, QByteArray> m_savedEnvironment;
    QMap<QByteArray, bool> m_hadEnvironment;
    QString m_catalogueRoot;
    QString m_pushRoot;
    QString m_storeRoot;
    QString m_webHost;
    QString m_caFile;
    QString m_leafFile;
    int m_httpPort = 0;
    int m_httpsPort = 0;
    int m_selfSignedPort = 0;
    int m_otherCaPort = 0;
    int m_expiredPort = 0;
    int m_closingPort = 0;
};

}  // namespace testsupport
