#pragma once
// The browser engine behind WebView. The engine lives in a module of its own
// (WebViewEngineModule.cpp, built as the cinema-webengine module) that is loaded when
// the first web view is made, so that programs which never show a web page never load
// the engine and its libraries. The process keeps the one engine until it exits. Main
// thread only.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QOpenGLContext;
class QWidget;

namespace platform {

// One engine page with its widget, as a web view drives it.
class WebViewEnginePage {
public:
    enum class Navigation { LinkClicked, FormSubmitted, BackForward, Reload, Redirect, Other };
    struct Loading {
        enum class Status { Started, Stopped, Succeeded, Failed };
        Status status = Status::Started;
        QUrl url;
        int urlErrorCode = 0;  // a URLError code, for Failed
        int httpStatus = 0;    // for a failure by HTTP status
        QString errorString;
    };
    // What the page tells its web view; nothing after detach().
    struct Client {
        std::function<bool(const QUrl& url, Navigation type, bool isMainFrame)> acceptNavigation;
        std::function<void(const Loading& loading)> loadingChanged;
    };

    virtual ~WebViewEnginePage() = default;

    // The page's widget, owned by the page; engineView() is the same object as the
    // engine's QWebEngineView.
    [[nodiscard]] virtual QWidget* widget() const = 0;
    [[nodiscard]] virtual void* engineView() const = 0;
    // Where mouse events for the page go.
    [[nodiscard]] virtual QWidget* mouseTarget() const = 0;
    virtual void load(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) = 0;
    virtual void setHtml(const QString& html, const QUrl& baseUrl) = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual bool canGoBack() const = 0;
    [[nodiscard]] virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    // result runs later on the main thread.
    virtual void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) = 0;
    [[nodiscard]] virtual double zoomFactor() const = 0;
    virtual void setZoomFactor(double factor) = 0;
    virtual void detach() = 0;
};

class WebViewEngine {
public:
    virtual ~WebViewEngine() = default;

    [[nodiscard]] virtual std::unique_ptr<WebViewEnginePage> makePage(WebViewEnginePage::Client client) = 0;
    // The QWebEngineProfile every page shares (off the record).
    [[nodiscard]] virtual void* profile() = 0;

    // The process's engine, its module loaded on first use: from the file named by
    // CINEMA_WEBENGINE_MODULE, else next to the program, else where the build put it.
    // Null, with a warning, when no module loads or the process has no global OpenGL
    // share context and cannot make one (see prepareBeforeApplication).
    [[nodiscard]] static WebViewEngine* shared();

    // Qt GUI's setter of the process's global OpenGL share context, which it exports for
    // its own modules and does not document: looked up in the loaded library at run time,
    // null where this Qt has none.
    using ShareContextSetter = void (*)(QOpenGLContext*);
    [[nodiscard]] static ShareContextSetter shareContextSetter();
    // Called before the application object: where Qt has no such setter, OpenGL contexts
    // are shared from the start instead (Qt::AA_ShareOpenGLContexts: a context made at
    // every start), with a line in the log. Answers whether it had to.
    static bool prepareBeforeApplication();
    // Tests: the symbol looked up in place of Qt's (one no library has stands for a Qt
    // without the setter); null restores Qt's.
    static void setShareContextSetterSymbolForTesting(const char* symbol);
};

}  // namespace platform

// The module's one entry point.
extern "C" {
using CinemaWebViewEngineEntry = platform::WebViewEngine* (*)();
}
