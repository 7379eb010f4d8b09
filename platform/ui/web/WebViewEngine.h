#pragma once
// The browser engine behind WebView. The engine runs in a program of its own, the web
// host (webhost/, built as cinema-webhost), so that the client never loads its
// libraries, threads and heap: the first page starts it, and it ends 50 s after the last
// page is gone (at once when the client dies), so that a page opened again soon finds
// it running and none of its processes is left a minute later. The host gets only the part of
// the client's environment the display and the engine need, and no descriptor but its
// standard three. Its event loop answers a ping each second all its life: a host that
// leaves one unanswered a few seconds (stopped, hung) is ended, and a new page goes only
// to a host that answers, else to a new one. A page whose host is missing, dies, is
// ended so, or says something WebHostProtocol.h does not allow, fails its load
// (URLError::kResourceUnavailable); its next load starts a new host. The engine, the
// owner of its host, is a service of the process; the host's phases and times are in
// WebHostProcess.h. Main thread only.

#include "platform/ui/web/WebHostProtocol.h"

#include <QByteArray>
#include <QEvent>
#include <QImage>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWindow>

#include <functional>
#include <memory>

namespace platform {

enum class HostPhase;  // WebHostProcess.h

// One page of the engine, as a web view drives it.
class WebViewEnginePage {
public:
    using Navigation = webhost::Navigation;
    // As the host tells it (its page number aside).
    using Loading = webhost::Loading;
    using Dialog = webhost::Dialog;
    // What the page tells its web view, from the event loop; nothing after detach().
    struct Client {
        std::function<bool(const QUrl& url, Navigation type, bool isMainFrame)> acceptNavigation;
        std::function<void(const Loading& loading)> loadingChanged;
        // Whether hasDrawn() holds may have changed.
        std::function<void()> drawnChanged;
        // Its host has drawn the page at the size last placed (drawnAtSize() holds now).
        std::function<void()> drawn;
        // Its host paints the page, not yet drawn at that size.
        std::function<void()> painted;
        // The page's script waits for the person's answer to a dialog (answerDialog()),
        // one at a time, until it ends without one (dialogEnded): the page's host has
        // ended it, or the page's load, reload or move in its history did, or a new one.
        std::function<void(const Dialog& dialog)> dialog;
        std::function<void(qint64 id)> dialogEnded;
    };

    virtual ~WebViewEnginePage() = default;

    // headers go with this navigation and its redirects, only to requests on the host and
    // port of one of headerHosts, and over https when url is https.
    virtual void load(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers,
                      const QList<QUrl>& headerHosts) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    // As the engine last told (with every change of the load).
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual bool canGoBack() const = 0;
    [[nodiscard]] virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    // result runs later on the main thread (never when the host has gone), with nothing,
    // a bool, a number or text (an array or object as its JSON text).
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) = 0;
    [[nodiscard]] virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    // With a display: the native window the page's own lies in, made by the page and
    // kept until its host has let go of it (a window destroyed takes the windows inside
    // along, the host's too). The caller embeds it, and takes it out again
    // (setParent(nullptr)) before what holds it goes.
    [[nodiscard]] virtual QWindow* window() = 0;
    // The page's size in the client's pixels, inside window() or in no window (drawn for
    // snapshots only); at most webhost::kMaxPageSide each way.
    virtual void place(const QSize& size, bool inWindow, bool visible) = 0;
    // A mouse press, move or release at a point of the page (touches offscreen).
    virtual void sendMouse(QEvent::Type type, const QPointF& point) = 0;
    // What the page shows now; waits for the host (a few seconds at most). Null without.
    [[nodiscard]] virtual QImage snapshot() = 0;
    // Whether window() holds the page drawn at the size last placed, visible in a window,
    // and its host answers: its host has said so (a load has ended and the engine's frame
    // of that size has reached the window) and has not been silent since for more than a
    // moment. Otherwise the window may hold nothing of the page's, or what a silent host
    // cannot draw again, and the caller shows its own view there rather than the window.
    [[nodiscard]] virtual bool hasDrawn() const = 0;
    // Whether its host has said it holds the page drawn at the size last placed, in a
    // window or in none.
    [[nodiscard]] virtual bool drawnAtSize() const = 0;
    // Whether the page's host runs and answers now: a silent one draws nothing until it
    // answers again or is ended.
    [[nodiscard]] virtual bool hostAnswers() const = 0;
    // The person's answer to the dialog shown (accept: its OK, with a prompt's text);
    // nothing once it has ended.
    virtual void answerDialog(qint64 id, bool accept, const QString& text) = 0;
    virtual void detach() = 0;
};

class WebViewEngine {
public:
    virtual ~WebViewEngine() = default;

    [[nodiscard]] virtual std::unique_ptr<WebViewEnginePage> makePage(WebViewEnginePage::Client client) = 0;

    // The process's engine. Its host program is the file CINEMA_WEBHOST names, else the
    // one next to the program, else the one the build made.
    [[nodiscard]] static WebViewEngine* shared();

    // Tests: the process id of the host running now (0: none), whether it draws through
    // OpenGL, and a program in place of the host (empty: the usual one).
    [[nodiscard]] static qint64 hostProcessId();
    // Tests: the phase of the host running now (Ended: none).
    [[nodiscard]] static HostPhase hostPhase();
    [[nodiscard]] static bool hostDrawsThroughOpenGL();
    static void setHostProgramForTesting(const QString& path);
    // How long the host stays after the last page (on the platform's clock); for
    // measuring a page opened again with and without it.
    static void setHostKeptFor(int ms);

    // At the client's start: removes the private homes that hosts now gone left behind
    // (a host killed with its client), on a thread of Qt's pool; the application waits
    // for it as it ends.
    static void removeHomesOfDeadHosts();
};

}  // namespace platform
