#include "platform/ui/WebViewEngine.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QtGlobal>

#include <memory>

namespace platform {

namespace {

// The engine, loaded late, needs OpenGL contexts shared from the application's start;
// set before main() so that every program of the platform can show a page.
void shareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

// The module in use, never unloaded: the engine's threads and pages live until the
// process ends.
QLibrary* g_library = nullptr;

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
        auto library = std::make_unique<QLibrary>(path);
        library->setLoadHints(QLibrary::PreventUnloadHint);
        auto entry = reinterpret_cast<CinemaWebViewEngineEntry>(library->resolve("cinemaWebViewEngine"));
        if (!entry) {
            qWarning("WebViewEngine: %s: %s", qPrintable(path), qPrintable(library->errorString()));
            continue;
        }
        if (WebViewEngine* engine = entry()) {
            g_library = library.release();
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
    return g_library != nullptr;
}

}  // namespace platform
