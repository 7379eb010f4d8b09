#include "platform/ui/WebViewEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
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

bool g_loaded = false;

QStringList candidates()
{
    QStringList out;
    const QString named = qEnvironmentVariable("CINEMA_WEBENGINE_MODULE");
    if (!named.isEmpty())
        out << named;
    if (QCoreApplication::instance())
        out << QCoreApplication::applicationDirPath() + QStringLiteral("/libcinema-webengine.so");
#ifdef CINEMA_WEBENGINE_MODULE
    out << QStringLiteral(CINEMA_WEBENGINE_MODULE);
#endif
    return out;
}

WebViewEngine* loadEngine()
{
    for (const QString& path : candidates()) {
        if (!QFileInfo::exists(path))
            continue;
        // Never unloaded: the engine's threads and pages live until the process ends.
        auto* library = new QLibrary(path);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        auto entry = reinterpret_cast<CinemaWebViewEngineEntry>(library->resolve("cinemaWebViewEngine"));
        if (!entry) {
            qWarning("WebViewEngine: %s: %s", qPrintable(path), qPrintable(library->errorString()));
            continue;
        }
        if (WebViewEngine* engine = entry()) {
            g_loaded = true;
            return engine;
        }
    }
    qWarning("WebViewEngine: no browser engine module could be loaded");
    return nullptr;
}

}  // namespace

WebViewEngine* WebViewEngine::shared()
{
    static WebViewEngine* engine = loadEngine();
    return engine;
}

bool WebViewEngine::isLoaded()
{
    return g_loaded;
}

}  // namespace platform
