#include "tests/support/StandIn.h"

#include "BuildPaths.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

namespace {

// Applied twice in start(), once to launching the process and once to waiting for its first line,
// so a failing start can block for about 20 seconds.
constexpr int kStartTimeoutMs = 10000;
// Limits connecting, writing and reading separately in control(), not the exchange as a whole.
constexpr int kQueryTimeoutMs = 5000;

}  // namespace

StandIn::StandIn() = default;

StandIn::~StandIn()
{
    stop();
}

bool StandIn::start(QString* error, const QStringList& arguments)
{
    // The reason is stored before stop() runs, and callers build it from m_process or the line
    // read, so it survives the process being destroyed.
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        stop();
        return false;
    };
    // A second call while the process runs keeps the existing one, and its arguments are ignored.
    if (isRunning())
        return true;
    m_stateDir = std::make_unique<QTemporaryDir>();
    if (!m_stateDir->isValid())
        return fail(QStringLiteral("no temporary folder"));
    m_process = std::make_unique<QProcess>();
    // Only standard error is passed on to the test's own; standard output stays readable here, as
    // the JSON line arrives on it.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 lets the system choose a free port, which is why the real numbers have to be read
    // back from the process.
    m_process->start(program(), QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--host"),
                                            QStringLiteral("127.0.0.1"), QStringLiteral("--state-dir"),
                                            m_stateDir->path()} + arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs))
        return fail(QStringLiteral("the stand-in did not start: ") + m_process->errorString());

    QElapsedTimer timer;
    timer.start();
    QByteArray line;
    // Waits in slices of 100 ms so that a process that exits early is noticed at once, not after
    // the whole timeout. No event loop is needed.
    while (!m_process->canReadLine()) {
        if (timer.elapsed() > kStartTimeoutMs || m_process->state() != QProcess::Running)
            return fail(QStringLiteral("the stand-in printed no ports"));
        m_process->waitForReadyRead(100);
    }
    line = m_process->readLine();
    // A line that is not a JSON object gives an empty object here, so the ports become 0 and the
    // paths empty, and the check below rejects it.
    const QJsonObject info = QJsonDocument::fromJson(line).object();
    m_httpPort = info.value(QStringLiteral("http")).toInt();
    m_httpsPort = info.value(QStringLiteral("https")).toInt();
    m_selfSignedPort = info.value(QStringLiteral("httpsSelfSigned")).toInt();
    m_expiredPort = info.value(QStringLiteral("httpsExpired")).toInt();
    m_otherCaPort = info.value(QStringLiteral("httpsOtherCa")).toInt();
    m_closingPort = info.value(QStringLiteral("closing")).toInt();
    m_catalogueRoot = info.value(QStringLiteral("catalogueRoot")).toString();
    m_pushRoot = info.value(QStringLiteral("pushRoot")).toString();
    m_storeRoot = info.value(QStringLiteral("storeRoot")).toString();
    m_webHost = info.value(QStringLiteral("webHost")).toString();
    m_caFile = info.value(QStringLiteral("caFile")).toString();
    m_leafFile = info.value(QStringLiteral("leafFile")).toString();
    if (m_httpPort <= 0 || m_httpsPort <= 0 || m_caFile.isEmpty())
        return fail(QStringLiteral("unexpected start line: ") + QString::fromUtf8(line));
    // Comes last, so a failed start never changes the environment.
    setEnvironment();
    return true;
}

void StandIn::stop()
{
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            // The stand-in ends when its standard input closes.
            m_process->closeWriteChannel();
            // Blocks for up to 5 seconds for an orderly end, then up to 2 more after the kill.
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
        // After a failed start nothing has been saved, and this changes nothing.
        restoreEnvironment();
    }
    // Removed only after the process has ended, since the process was given this folder for its
    // state.
    m_stateDir.reset();
}

QString StandIn::program()
{
    // The macro has to expand to a string literal, as QStringLiteral needs one at compile time.
    return QStringLiteral(CINEMA_STANDIN_PATH);
}

bool StandIn::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

void StandIn::setEnvironment()
{
    const QMap<QByteArray, QString> values{{"KP_STORE_ROOT", m_storeRoot},
                                           {"KP_CATALOGUE_ROOT", m_catalogueRoot},
                                           {"KP_PUSH_ROOT", m_pushRoot},
                                           {"KP_WEB_HOST", m_webHost},
                                           {"KP_EXTRA_CA_FILE", m_caFile}};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray& name = it.key();
        // Kept apart from the value because qgetenv() gives an empty array both for an unset
        // variable and for one set to nothing; restoring must tell them apart.
        m_hadEnvironment[name] = qEnvironmentVariableIsSet(name.constData());
        m_savedEnvironment[name] = qgetenv(name.constData());
        qputenv(name.constData(), it.value().toUtf8());
    }
}

void StandIn::restoreEnvironment()
{
    // Only what this object set: nothing static, as a stand-in held in a static is
    // stopped at exit, after other statics are gone.
    for (auto it = m_hadEnvironment.cbegin(); it != m_hadEnvironment.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), m_savedEnvironment.value(it.key()));
        else
            qunsetenv(it.key().constData());
    }
    m_hadEnvironment.clear();
    m_savedEnvironment.clear();
}

QString StandIn::httpUrl(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path);
}

QString StandIn::httpsUrl(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_httpsPort).arg(path);
}

QString StandIn::selfSignedUrl(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_selfSignedPort).arg(path);
}

QString StandIn::expiredUrl(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_expiredPort).arg(path);
}

QString StandIn::otherCaUrl(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_otherCaPort).arg(path);
}

QString StandIn::closingUrl(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_closingPort).arg(path);
}

// Type and body are filled in by one two-argument arg() call, which replaces both in a single
// pass. "text/html" is escaped to "text%2Fhtml"; with chained calls, the body would land in that
// "%2". The body passes through a QString, so it has to be UTF-8 text.
QString StandIn::rawUrl(int status, const QString& contentType, const QByteArray& body,
                        const QString& cacheControl) const
{
    // Every value fully escaped: the stand-in reads "+" in a query as a blank.
    QString query = QStringLiteral("code=%1&type=%2&body=%3")
                        .arg(status)
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(contentType)),
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(body))));
    if (!cacheControl.isEmpty())
        query += QStringLiteral("&cache=") + QString::fromLatin1(QUrl::toPercentEncoding(cacheControl));
    return httpUrl(QStringLiteral("/v3/_test/raw?") + query);
}

// Returns the reply's body without its status line and headers. Empty means not running, no
// connection, no complete header, or a reply with no body; callers cannot tell these apart.
QByteArray StandIn::control(const QByteArray& method, const QString& pathAndQuery) const
{
    if (!isRunning())
        return {};
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_httpPort));
    if (!socket.waitForConnected(kQueryTimeoutMs))
        return {};
    // "Connection: close" matters: the loop below takes the closing of the connection as the end
    // of the reply, and would otherwise run until its timeout.
    socket.write(method + ' ' + QUrl(pathAndQuery).toEncoded() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                 "Content-Length: 0\r\nConnection: close\r\n\r\n");
    socket.waitForBytesWritten(kQueryTimeoutMs);
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < kQueryTimeoutMs) {
        if (socket.waitForReadyRead(100))
            reply += socket.readAll();
    }
    // Collects what arrived together with the disconnect, after the loop's last read.
    reply += socket.readAll();
    // The blank line ends the headers: in "HTTP/1.1 200 OK\r\n\r\n{}" it is found at 15, and the
    // body starts at 19.
    const int split = reply.indexOf("\r\n\r\n");
    return split < 0 ? QByteArray() : reply.mid(split + 4);
}

QJsonArray StandIn::requests(const QString& path, const QString& method) const
{
    QString query = QStringLiteral("/_control/requests?path=") + QString::fromLatin1(QUrl::toPercentEncoding(path));
    if (!method.isEmpty())
        query += QStringLiteral("&method=") + method;
    // Each step of this chain turns bad input into an empty value, so a failed query looks the
    // same as no recorded requests, also in requestCount() and lastRequest().
    return QJsonDocument::fromJson(control("GET", query)).object().value(QStringLiteral("requests")).toArray();
}

int StandIn::requestCount(const QString& path, const QString& method) const
{
    return int(requests(path, method).size());
}

QJsonObject StandIn::lastRequest(const QString& path) const
{
    const QJsonArray all = requests(path);
    return all.isEmpty() ? QJsonObject() : all.last().toObject();
}

bool StandIn::reset() const
{
    // Success is judged by the reply having a body, whatever that body says; replaceReply() does
    // the same.
    return !control("POST", QStringLiteral("/_control/reset")).isEmpty();
}

QUrl StandIn::urlOf(const QJsonObject& request)
{
    const QString query = request.value(QStringLiteral("query")).toString();
    return QUrl(request.value(QStringLiteral("scheme")).toString() + QStringLiteral("://")
                + request.value(QStringLiteral("headers")).toObject().value(QStringLiteral("host")).toString()
                + request.value(QStringLiteral("path")).toString()
                + (query.isEmpty() ? QString() : QLatin1Char('?') + query));
}

bool StandIn::replaceReply(const QString& path, const QJsonObject& reply) const
{
    QJsonObject json = reply;
    // Replaces any "path" already in the reply; the caller's object is untouched, as this is a
    // copy.
    json.insert(QStringLiteral("path"), path);
    const QByteArray compact = QJsonDocument(json).toJson(QJsonDocument::Compact);
    return !control("POST", QStringLiteral("/_control/reply?json=")
                                + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(compact))))
                .isEmpty();
}

QStringList StandIn::sessions(const QString& passport) const
{
    const QJsonObject state =
        QJsonDocument::fromJson(control("GET", QStringLiteral("/_control/account/state?passport=")
                                                   + QString::fromLatin1(QUrl::toPercentEncoding(passport))))
            .object();
    QStringList tokens;
    for (const QJsonValue& token : state.value(QStringLiteral("sessions")).toArray())
        tokens << token.toString();
    return tokens;
}

bool StandIn::useToken(const QString& passport, const QString& token) const
{
    const QByteArray reply = control("GET", QStringLiteral("/api/film/my?passport=%1&auth_token=%2")
                                                .arg(QString::fromLatin1(QUrl::toPercentEncoding(passport)),
                                                     QString::fromLatin1(QUrl::toPercentEncoding(token))));
    // This is the "status" field inside the JSON body, not the HTTP status. A failed exchange
    // reads as 0 and so as false.
    return QJsonDocument::fromJson(reply).object().value(QStringLiteral("status")).toInt() == 200;
}

// Lets the system pick a free port, then releases it, so it stays unused only until some program
// binds it. Returns 0 when listening fails.
int StandIn::unusedPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

}  // namespace testsupport
