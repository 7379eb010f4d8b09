#include "platform/ui/web/WebViewEngine.h"

#include "BuildPaths.h"

#include "platform/foundation/Module.h"
#include "platform/net/Error.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <deque>
#include <map>
#include <utility>

namespace platform {

namespace {

using webhost::Message;

// The host stays this long after the last page, for the next one.
constexpr int kLingerMs = 3000;
// It says it is ready before the engine starts (at the first page): a host silent this
// long is not one.
constexpr int kReadyMs = 30000;
// A host that was asked to end and has not.
constexpr int kEndMs = 5000;
constexpr int kSnapshotMs = 5000;

QString g_programForTesting;

QString hostProgram()
{
    QStringList candidates;
    if (!g_programForTesting.isEmpty())
        candidates << g_programForTesting;
    else
        candidates = moduleCandidates("CINEMA_WEBHOST", QStringLiteral("cinema-webhost"),
                                      QStringLiteral(CINEMA_WEBHOST_PROGRAM));
    for (const QString& path : candidates) {
        if (QFileInfo(path).isExecutable())
            return path;
    }
    qWarning("The web host program is missing (looked for %s): web pages fail",
             qPrintable(candidates.join(QStringLiteral(", "))));
    return {};
}

Message command(const char* op, int page)
{
    return {{QStringLiteral("op"), QString::fromLatin1(op)}, {QStringLiteral("page"), page}};
}

class RemotePage;

// One run of the host program.
class HostProcess final : public QObject {
public:
    explicit HostProcess(const QString& program) : QObject(QCoreApplication::instance())
    {
        m_process = new QProcess(this);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString platformName = QGuiApplication::platformName();
        if (platformName.isEmpty() || platformName == QLatin1String("offscreen") ||
            platformName == QLatin1String("minimal"))
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_process->setProcessEnvironment(environment);
        connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
            read();
            if (!m_waiting)
                dispatch();
        });
        connect(m_process, &QProcess::started, this, [this] { m_started = true; });
        connect(m_process, &QProcess::finished, this, [this] { die(); });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                die();
        });
        m_readyTimer.setSingleShot(true);
        connect(&m_readyTimer, &QTimer::timeout, this, [this] {
            qWarning("The web host did not answer: it is ended");
            m_process->kill();
        });
        if (program.isEmpty()) {
            QTimer::singleShot(0, this, [this] { die(); });
            return;
        }
        m_process->start(program, {QString::number(QCoreApplication::applicationPid())});
        m_readyTimer.start(kReadyMs);
    }
    ~HostProcess() override
    {
        m_process->disconnect(this);
        // At the application's end the windows go with the display.
        if (QCoreApplication::instance()) {
            for (const auto& [id, window] : m_closing)
                delete window;
        }
        m_closing.clear();
        // The client ends: the host ends with its input.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->closeWriteChannel();
            m_process->kill();
            m_process->waitForFinished(1000);
        }
    }

    [[nodiscard]] bool isDead() const { return m_dead; }
    [[nodiscard]] qint64 processId() const { return m_dead ? 0 : m_process->processId(); }
    [[nodiscard]] bool drawsThroughOpenGL() const { return m_openGL; }

    void send(const Message& message)
    {
        if (!m_dead && m_process->state() != QProcess::NotRunning)
            m_process->write(webhost::frame(message));
    }
    void attach(int id, RemotePage* page) { m_pages[id] = page; }
    // A closed page's window goes once the host has let go of it.
    void keepUntilClosed(int id, QWindow* window)
    {
        if (window)
            m_closing[id] = window;
    }
    void detach(int id) { m_pages.erase(id); }
    [[nodiscard]] bool hasPages() const { return !m_pages.empty(); }

    // No page left: the host ends as its input closes, and is made to if it does not.
    void retire()
    {
        m_retired = true;
        if (m_dead) {
            deleteLater();
            return;
        }
        m_process->closeWriteChannel();
        QTimer::singleShot(kEndMs, this, [this] {
            if (!m_dead)
                m_process->kill();
        });
    }

    // Waits for the reply to `id` of page, answering the host's navigation asks meanwhile
    // (it waits for them); other news keeps its order for the event loop.
    std::optional<Message> waitForReply(const QString& event, int page, qint64 id, int timeoutMs);

private:
    void read()
    {
        m_reader.append(m_process->readAllStandardOutput());
        while (std::optional<Message> message = m_reader.next())
            m_inbox.push_back(std::move(*message));
        if (m_reader.broken()) {
            qWarning("The web host said something unreadable: it is ended");
            m_process->kill();
        }
    }
    // Hands each message on, one at a time: a handler may run an event loop that reads
    // and dispatches more.
    void dispatch()
    {
        QPointer<HostProcess> self(this);
        while (self && !m_inbox.empty()) {
            Message message = std::move(m_inbox.front());
            m_inbox.pop_front();
            handle(message);
        }
        if (self && m_dead && !m_deathTold)
            tellDeath();
    }
    void handle(const Message& message);
    void answer(const Message& ask);
    void die()
    {
        if (m_dead)
            return;
        m_dead = true;
        m_readyTimer.stop();
        if (m_process->state() == QProcess::NotRunning)
            read();
        if (!m_started && m_process->error() == QProcess::FailedToStart)
            qWarning("The web host did not start: %s", qPrintable(m_process->errorString()));
        QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    void tellDeath();

    QProcess* m_process = nullptr;
    webhost::Reader m_reader;
    std::deque<Message> m_inbox;
    std::map<int, RemotePage*> m_pages;
    std::map<int, QWindow*> m_closing;
    QTimer m_readyTimer;
    bool m_started = false;
    bool m_ready = false;
    bool m_openGL = false;
    bool m_dead = false;
    bool m_deathTold = false;
    bool m_retired = false;
    bool m_waiting = false;
};

class ProcessEngine final : public WebViewEngine {
public:
    ProcessEngine()
    {
        m_linger.setSingleShot(true);
        m_linger.setInterval(kLingerMs);
        QObject::connect(&m_linger, &QTimer::timeout, [this] { retireIfUnused(); });
    }

    std::unique_ptr<WebViewEnginePage> makePage(WebViewEnginePage::Client client) override;

    // The running host, started when there is none (or it died).
    HostProcess* host()
    {
        m_linger.stop();
        if (!m_host || m_host->isDead()) {
            if (m_host && !m_host->hasPages())
                m_host->retire();
            m_host = new HostProcess(hostProgram());
        }
        return m_host;
    }
    [[nodiscard]] HostProcess* current() const { return m_host; }
    void pageGone(HostProcess* host)
    {
        if (host == m_host && !host->hasPages())
            m_linger.start();
        else if (host && host != m_host && !host->hasPages())
            host->retire();
    }

private:
    void retireIfUnused()
    {
        if (m_host && !m_host->hasPages()) {
            m_host->retire();
            m_host = nullptr;
        }
    }

    QPointer<HostProcess> m_host;
    QTimer m_linger;
    int m_lastPage = 0;
    friend class RemotePage;
};

ProcessEngine& engine()
{
    static auto* shared = new ProcessEngine();  // never destroyed: hosts are ended with the application
    return *shared;
}

class RemotePage final : public WebViewEnginePage {
public:
    RemotePage(int id, Client client) : m_id(id), m_client(std::move(client)) { connect(); }
    ~RemotePage() override
    {
        detach();
        if (m_window)
            m_window->hide();
        if (m_host)
            m_host->detach(m_id);
        if (live()) {
            m_host->send(command("close", m_id));
            m_host->keepUntilClosed(m_id, m_window);
            engine().pageGone(m_host);
        } else {
            delete m_window;
        }
    }

    void load(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) override
    {
        QVariantList list;
        for (const auto& [name, value] : headers)
            list.append(QVariant(QVariantList{name, value}));
        Message message = command("load", m_id);
        message.insert(QStringLiteral("url"), url);
        message.insert(QStringLiteral("headers"), list);
        start(message, url);
    }
    void setHtml(const QString& html, const QUrl& baseUrl) override
    {
        Message message = command("html", m_id);
        message.insert(QStringLiteral("html"), html);
        message.insert(QStringLiteral("base"), baseUrl);
        start(message, baseUrl);
    }
    QUrl url() const override { return m_url; }
    bool canGoBack() const override { return m_canGoBack; }
    bool canGoForward() const override { return m_canGoForward; }
    void goBack() override { historyCommand("back"); }
    void goForward() override { historyCommand("forward"); }
    void reload() override
    {
        // A new host has no history: the page's address is loaded again.
        if (!live() && !m_url.isEmpty())
            load(m_url, {});
        else
            historyCommand("reload");
    }
    void stop() override { historyCommand("stop"); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) override
    {
        if (!connect())
            return;
        const qint64 id = ++m_lastRequest;
        m_scripts[id] = std::move(result);
        Message message = command("js", m_id);
        message.insert(QStringLiteral("id"), id);
        message.insert(QStringLiteral("script"), script);
        m_host->send(message);
    }
    double zoomFactor() const override { return m_zoom; }
    void setZoomFactor(double factor) override
    {
        m_zoom = factor;
        m_wantedZoom = factor;
        if (live())
            sendZoom();
    }
    QWindow* window() override
    {
        if (!m_window) {
            m_window = new QWindow();
            m_window->setFlag(Qt::WindowDoesNotAcceptFocus);
        }
        return m_window;
    }
    void place(const QSize& size, bool inWindow, bool visible) override
    {
        const WId parent = inWindow ? window()->winId() : 0;
        if (parent == m_parent && size == m_size && visible == m_visible)
            return;
        m_parent = parent;
        m_size = size;
        m_visible = visible;
        if (live())
            sendPlace();
    }
    void sendMouse(QEvent::Type type, const QPointF& point) override
    {
        if (!live())
            return;
        Message message = command("mouse", m_id);
        message.insert(QStringLiteral("type"), int(type));
        message.insert(QStringLiteral("at"), point);
        m_host->send(message);
    }
    QImage snapshot() override
    {
        if (!live())
            return {};
        const qint64 id = ++m_lastRequest;
        Message message = command("snapshot", m_id);
        message.insert(QStringLiteral("id"), id);
        m_host->send(message);
        const std::optional<Message> reply =
            m_host->waitForReply(QStringLiteral("snapshot"), m_id, id, kSnapshotMs);
        if (!reply)
            return {};
        const int width = reply->value(QStringLiteral("width")).toInt();
        const int height = reply->value(QStringLiteral("height")).toInt();
        const qsizetype stride = reply->value(QStringLiteral("stride")).toLongLong();
        const QByteArray pixels = reply->value(QStringLiteral("pixels")).toByteArray();
        if (width <= 0 || height <= 0 || stride < qsizetype(width) * 4 || pixels.size() < stride * height)
            return {};
        return QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, stride,
                      QImage::Format_ARGB32_Premultiplied)
            .copy();
    }
    void detach() override
    {
        m_detached = true;
        m_scripts.clear();
    }

    // From the host.
    void handle(const QString& event, const Message& m)
    {
        if (event == QLatin1String("state")) {
            m_url = m.value(QStringLiteral("url")).toUrl();
            m_canGoBack = m.value(QStringLiteral("back")).toBool();
            m_canGoForward = m.value(QStringLiteral("forward")).toBool();
            m_zoom = m.value(QStringLiteral("zoom")).toDouble();
        } else if (event == QLatin1String("loading")) {
            Loading loading;
            loading.status = Loading::Status(m.value(QStringLiteral("status")).toInt());
            loading.url = m.value(QStringLiteral("url")).toUrl();
            loading.urlErrorCode = m.value(QStringLiteral("code")).toInt();
            loading.httpStatus = m.value(QStringLiteral("http")).toInt();
            loading.errorString = m.value(QStringLiteral("error")).toString();
            if (loading.status != Loading::Status::Started)
                m_pending = false;
            if (!m_detached && m_client.loadingChanged)
                m_client.loadingChanged(loading);
        } else if (event == QLatin1String("js")) {
            const auto it = m_scripts.find(m.value(QStringLiteral("id")).toLongLong());
            if (it == m_scripts.end())
                return;
            const std::function<void(const QVariant&)> result = std::move(it->second);
            m_scripts.erase(it);
            if (result)
                result(m.value(QStringLiteral("value")));
        }
    }
    bool acceptNavigation(const QUrl& url, Navigation type, bool isMainFrame)
    {
        if (m_detached || !m_client.acceptNavigation)
            return false;
        return m_client.acceptNavigation(url, type, isMainFrame);
    }
    // Whatever the page showed or was loading is gone with its host.
    void hostDied()
    {
        m_host = nullptr;
        m_scripts.clear();
        const bool showed = m_pending || !m_url.isEmpty();
        m_canGoBack = m_canGoForward = false;
        if (!showed || m_detached || !m_client.loadingChanged)
            return;
        Loading loading;
        loading.status = Loading::Status::Failed;
        loading.url = m_pending || m_url.isEmpty() ? m_pendingUrl : m_url;
        loading.urlErrorCode = URLError::kResourceUnavailable;
        loading.errorString = QStringLiteral("The browser engine ended");
        m_pending = false;
        m_client.loadingChanged(loading);
    }

private:
    [[nodiscard]] bool live() const { return m_host && !m_host->isDead(); }
    // Onto the running host, a new one if the last died.
    bool connect()
    {
        if (live())
            return true;
        if (m_host)
            m_host->detach(m_id);
        m_host = engine().host();
        m_host->attach(m_id, this);
        m_host->send(command("new", m_id));
        if (m_wantedZoom > 0)
            sendZoom();
        if (m_size.isValid())
            sendPlace();
        return !m_host->isDead();
    }
    void start(const Message& message, const QUrl& url)
    {
        connect();
        m_pending = true;
        m_pendingUrl = url;
        m_host->send(message);
    }
    void historyCommand(const char* op)
    {
        if (live())
            m_host->send(command(op, m_id));
    }
    void sendZoom()
    {
        Message message = command("zoom", m_id);
        message.insert(QStringLiteral("factor"), m_wantedZoom);
        m_host->send(message);
    }
    void sendPlace()
    {
        Message message = command("place", m_id);
        message.insert(QStringLiteral("parent"), qulonglong(m_parent));
        message.insert(QStringLiteral("w"), m_size.width());
        message.insert(QStringLiteral("h"), m_size.height());
        message.insert(QStringLiteral("visible"), m_visible);
        m_host->send(message);
    }

    const int m_id;
    Client m_client;
    QPointer<HostProcess> m_host;
    QWindow* m_window = nullptr;
    QUrl m_url;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    double m_zoom = 1.0;
    double m_wantedZoom = 0;
    WId m_parent = 0;
    QSize m_size;
    bool m_visible = false;
    bool m_pending = false;  // a load asked for that has not ended
    QUrl m_pendingUrl;
    qint64 m_lastRequest = 0;
    std::map<qint64, std::function<void(const QVariant&)>> m_scripts;
    bool m_detached = false;
};

std::unique_ptr<WebViewEnginePage> ProcessEngine::makePage(WebViewEnginePage::Client client)
{
    return std::make_unique<RemotePage>(++m_lastPage, std::move(client));
}

void HostProcess::handle(const Message& message)
{
    const QString event = message.value(QStringLiteral("ev")).toString();
    if (event == QLatin1String("ready")) {
        m_ready = true;
        m_readyTimer.stop();
        m_openGL = message.value(QStringLiteral("openGL")).toBool();
        return;
    }
    if (event == QLatin1String("ask")) {
        answer(message);
        return;
    }
    if (event == QLatin1String("closed")) {
        delete m_closing[message.value(QStringLiteral("page")).toInt()];
        m_closing.erase(message.value(QStringLiteral("page")).toInt());
        return;
    }
    const auto it = m_pages.find(message.value(QStringLiteral("page")).toInt());
    if (it != m_pages.end())
        it->second->handle(event, message);
}

void HostProcess::answer(const Message& ask)
{
    const auto it = m_pages.find(ask.value(QStringLiteral("page")).toInt());
    const bool accept =
        it != m_pages.end() &&
        it->second->acceptNavigation(ask.value(QStringLiteral("url")).toUrl(),
                                     WebViewEnginePage::Navigation(ask.value(QStringLiteral("type")).toInt()),
                                     ask.value(QStringLiteral("main")).toBool());
    send({{QStringLiteral("op"), QStringLiteral("answer")},
          {QStringLiteral("id"), ask.value(QStringLiteral("id"))},
          {QStringLiteral("accept"), accept}});
}

void HostProcess::tellDeath()
{
    m_deathTold = true;
    if (!m_retired && m_started)
        qWarning("The web host ended unasked (%s %d): its pages fail",
                 m_process->exitStatus() == QProcess::CrashExit ? "crashed, signal" : "exit code",
                 m_process->exitCode());
    for (const auto& [id, window] : std::exchange(m_closing, {}))
        delete window;
    // A page told may be deleted by its view, or start a new host.
    const std::map<int, RemotePage*> pages = std::exchange(m_pages, {});
    for (const auto& [id, page] : pages) {
        Q_UNUSED(id)
        page->hostDied();
    }
    if (m_retired || engine().current() != this)
        deleteLater();
}

std::optional<Message> HostProcess::waitForReply(const QString& event, int page, qint64 id, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const bool outer = !m_waiting;
    m_waiting = true;
    std::optional<Message> reply;
    QPointer<HostProcess> self(this);
    while (self && !reply && !m_dead) {
        for (auto it = m_inbox.begin(); it != m_inbox.end();) {
            const QString name = it->value(QStringLiteral("ev")).toString();
            if (name == event && it->value(QStringLiteral("page")).toInt() == page &&
                it->value(QStringLiteral("id")).toLongLong() == id) {
                reply = std::move(*it);
                it = m_inbox.erase(it);
                break;
            }
            if (name == QLatin1String("ask")) {
                const Message ask = std::move(*it);
                it = m_inbox.erase(it);
                answer(ask);
                if (!self)
                    return std::nullopt;
                // The answer may have changed the inbox.
                it = m_inbox.begin();
                continue;
            }
            ++it;
        }
        if (reply || deadline.hasExpired())
            break;
        m_process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    if (self && outer) {
        m_waiting = false;
        if (!m_inbox.empty() || m_dead)
            QTimer::singleShot(0, this, [this] { dispatch(); });
    }
    return reply;
}

}  // namespace

WebViewEngine* WebViewEngine::shared()
{
    return &engine();
}

qint64 WebViewEngine::hostProcessId()
{
    HostProcess* host = engine().current();
    return host ? host->processId() : 0;
}

bool WebViewEngine::hostDrawsThroughOpenGL()
{
    HostProcess* host = engine().current();
    return host && !host->isDead() && host->drawsThroughOpenGL();
}

void WebViewEngine::setHostProgramForTesting(const QString& path)
{
    g_programForTesting = path;
}

}  // namespace platform
