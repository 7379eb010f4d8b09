#include "platform/ui/web/WebViewEngine.h"

#include "BuildPaths.h"

#include <dlfcn.h>

#include "platform/foundation/Module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtGlobal>

namespace platform {

namespace {

// qt_gl_set_global_share_context(QOpenGLContext*), as the compiler names it.
constexpr const char* kShareContextSetterSymbol = "_Z30qt_gl_set_global_share_contextP14QOpenGLContext";
const char* g_setterSymbol = nullptr;

QOpenGLContext* g_shareContext = nullptr;
WebViewEngine::ShareContextSetter g_shareContextSetter = nullptr;

void dropShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext && g_shareContextSetter)
        g_shareContextSetter(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The engine draws through OpenGL contexts shared with the widgets' own, so it needs
// the process's global share context before its libraries load (without one it warns
// that it was initialised from a plugin, and ends the process as it starts). Qt::
// AA_ShareOpenGLContexts set before the application would make it at every start, an
// OpenGL context and its driver's memory that most starts never use; it is made here
// instead, as the engine itself makes it when it is initialised before the application
// object. The attribute itself can only be set before the application (Qt warns after),
// and nothing here needs it: Qt's OpenGL contexts share with the global one whenever it
// exists. Answers whether the engine may start.
bool shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    g_shareContextSetter = WebViewEngine::shareContextSetter();
    if (!g_shareContextSetter) {
        qWarning("The browser engine is not loaded: it needs the global OpenGL share context, which this Qt GUI "
                 "cannot set once the application runs (set Qt::AA_ShareOpenGLContexts before the application "
                 "object, see WebViewEngine::prepareBeforeApplication)");
        return false;
    }
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    // Without OpenGL (offscreen, no display) it stays invalid, and the engine draws in
    // software, as with the context Qt would have made.
    g_shareContext->create();
    g_shareContextSetter(g_shareContext);
    qAddPostRoutine(dropShareContext);
    return true;
}

WebViewEngine* loadEngine()
{
    if (!shareOpenGLContexts())
        return nullptr;
    const QString built = QStringLiteral(CINEMA_WEBENGINE_MODULE);
    auto entry = reinterpret_cast<CinemaWebViewEngineEntry>(loadModuleEntry(
        "browser engine", moduleCandidates("CINEMA_WEBENGINE_MODULE", QStringLiteral("libcinema-webengine.so"), built),
        "cinemaWebViewEngine"));
    return entry ? entry() : nullptr;
}

}  // namespace

WebViewEngine* WebViewEngine::shared()
{
    static WebViewEngine* engine = loadEngine();
    return engine;
}

WebViewEngine::ShareContextSetter WebViewEngine::shareContextSetter()
{
    const char* symbol = g_setterSymbol ? g_setterSymbol : kShareContextSetterSymbol;
    // Looked up in the Qt GUI this process runs (found by one of its public functions),
    // so that a Qt without the setter is a null here, never a failed start.
    void* library = nullptr;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&QOpenGLContext::globalShareContext), &info) != 0 && info.dli_fname)
        library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    void* setter = dlsym(library ? library : RTLD_DEFAULT, symbol);
    if (library)
        dlclose(library);
    return reinterpret_cast<ShareContextSetter>(setter);
}

bool WebViewEngine::prepareBeforeApplication()
{
    if (shareContextSetter())
        return false;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qWarning("This Qt GUI cannot set the global OpenGL share context late: OpenGL contexts are shared from the "
             "start (Qt::AA_ShareOpenGLContexts), for the browser engine");
    return true;
}

void WebViewEngine::setShareContextSetterSymbolForTesting(const char* symbol)
{
    g_setterSymbol = symbol;
}

}  // namespace platform
