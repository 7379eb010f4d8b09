// The web host: the program that shows the client's web pages on Qt WebEngine, so that
// the engine (its libraries, threads and heap) lives in a process of its own that ends
// when the client shows no page. The client starts it at its first page and drives it
// over standard input and output (platform/ui/web/WebHostProtocol.h); standard error is
// the client's. Anything on its input the protocol does not allow ends it (exit code
// webhost::kExitRefused).
// With a display each page's window is put inside the window the client names; without
// one the pages draw offscreen and the client asks for snapshots.
//   cinema-webhost PARENT_PID
// Here the program's start and its table of pages; each page in HostPage, the ends of
// the protocol in HostChannel, the engine's trust in EngineTrust.

#include <sys/prctl.h>
#include <unistd.h>

#include "platform/ui/web/WebHostProtocol.h"
#include "webhost/EngineTrust.h"
#include "webhost/HostChannel.h"
#include "webhost/HostLog.h"
#include "webhost/HostPage.h"

#include <QApplication>
#include <QDir>
#include <QOpenGLContext>
#include <QWebEngineProfile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <type_traits>

namespace {

namespace wh = platform::webhost;
using webhost::HostPage;
using webhost::send;

class Host {
public:
    ~Host()
    {
        m_pages.clear();
        delete m_profile;
    }
    void handle(const wh::Command& command)
    {
        std::visit(wh::Overloaded{
                       [this](const wh::NewPage& m) {
                           if (!m_pages.count(m.page))
                               m_pages[m.page] = std::make_unique<HostPage>(profile(), m.page);
                       },
                       [this](const wh::ClosePage& m) {
                           if (m_pages.erase(m.page))
                               send(wh::Closed{m.page});
                       },
                       // Taken by the input's thread.
                       [](const wh::Answer&) {},
                       [](const wh::AnswerDialog&) {},
                       [](const wh::Ping&) {},
                       [this](const auto& m) {
                           const auto it = m_pages.find(m.page);
                           if (it == m_pages.end())
                               return;
                           if constexpr (!std::is_same_v<std::decay_t<decltype(m)>, wh::Stop>)
                               it->second->changed();
                           it->second->handle(m);
                       },
                   },
                   command);
    }

private:
    QWebEngineProfile* profile()
    {
        if (!m_profile) {
            // Off the record: cookies, cache and storage stay in memory for this run.
            m_profile = new QWebEngineProfile();
            m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        }
        return m_profile;
    }

    std::map<int, std::unique_ptr<HostPage>> m_pages;
    QWebEngineProfile* m_profile = nullptr;
};

// Qt's messages, the engine's among them, short of a critical one.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        webhost::writeLine(qFormatLogMessage(type, context, message));
}

}  // namespace

int main(int argc, char** argv)
{
    // Ends with the client, however it ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || ::getppid() != std::atoll(argv[1])) {
        std::fprintf(stderr, "usage: cinema-webhost PARENT_PID (started by the client)\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    webhost::takeOutput();
    // The terminal is the client's: the engine's own lines (its set-up, the sandbox, the
    // GPU's and the network's notices) show only with KP_WEBHOST_LOG=1. The client
    // reports a host that fails in its own words.
    const bool engineLog = webhost::verboseLog();
    if (!engineLog) {
        qInstallMessageHandler(quietMessages);
        // A switch of the developer's own in QTWEBENGINE_CHROMIUM_FLAGS comes later and wins.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3 " + qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"));
    }
    const webhost::EngineTrust trust;
    if (engineLog && !trust.failure().isEmpty())
        webhost::writeLine(trust.failure() + QLatin1String(": certificates of the extra CAs are checked page by page"));
    // The engine draws through OpenGL contexts shared with the widgets' own: Qt WebEngine
    // 6.4 needs the global share context made before its libraries start. Listed in
    // docs/ARCHITECTURE.md ("What the code knows of Qt").
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    int status = 0;
    {
        Host host;
        webhost::input().handle = [&host](const wh::Command& command) { host.handle(command); };
        // The home goes as soon as the client ends the host, who may not wait for the engine's end.
        webhost::input().start([home = trust.home()] {
            if (!home.isEmpty())
                QDir(home).removeRecursively();
        });
        // From now on its input closing ends it, also as the client's process goes: one
        // stopped then is continued to see it, and still removes its private home.
        ::prctl(PR_SET_PDEATHSIG, SIGCONT);
        const QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        send(wh::Ready{shared && shared->isValid()});
        status = QApplication::exec();
        webhost::input().handle = [](const wh::Command&) {};
    }
    return status;
}
