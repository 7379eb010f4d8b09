#include "platform/ui/web/WebViewEngine.h"

#include "platform/foundation/Module.h"

#include <QCoreApplication>
#include <QtGlobal>

namespace platform {

namespace {

// The engine, loaded late, needs OpenGL contexts shared from the application's start;
// set before main() so that every program of the platform can show a page.
void shareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

WebViewEngine* loadEngine()
{
#ifdef CINEMA_WEBENGINE_MODULE
    const QString built = QStringLiteral(CINEMA_WEBENGINE_MODULE);
#else
    const QString built;
#endif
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
