#include "platform/ui/web/WebViewEngine.h"

#include "BuildPaths.h"

#include "platform/foundation/Module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QtGlobal>

// Qt GUI's setter of the process's global share context, exported for Qt's own modules
// (the engine, Qt Quick) and declared only in its private headers.
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace platform {

namespace {

QOpenGLContext* g_shareContext = nullptr;

void dropShareContext()
{
    if (QOpenGLContext::globalShareContext() == g_shareContext)
        qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// The engine draws through OpenGL contexts shared with the widgets' own, so it needs
// the process's global share context before its libraries load (without one it warns
// that it was initialised from a plugin). Qt::AA_ShareOpenGLContexts set before the
// application would make it at every start, an OpenGL context and its driver's memory
// that most starts never use; it is made here instead, as the engine itself makes it
// when it is initialised before the application object. The attribute itself can only
// be set before the application (Qt warns after), and nothing here needs it: Qt's
// OpenGL contexts share with the global one whenever it exists.
void shareOpenGLContexts()
{
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    g_shareContext = new QOpenGLContext;
    g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
    // Without OpenGL (offscreen, no display) it stays invalid, and the engine draws in
    // software, as with the context Qt would have made.
    g_shareContext->create();
    qt_gl_set_global_share_context(g_shareContext);
    qAddPostRoutine(dropShareContext);
}

WebViewEngine* loadEngine()
{
    shareOpenGLContexts();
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

}  // namespace platform
