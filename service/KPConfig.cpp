#include "service/KPConfig.h"

#include <QUrl>

#include <array>

namespace {

// An empty variable counts as unset, so a blank export cannot erase a root.
QString overridden(const char* variable, const char* compiledIn)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(compiledIn) : value;
}

int effectivePort(const QUrl& url)
{
    if (url.port() != -1)
        return url.port();
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool sameEndpoint(const QUrl& a, const QUrl& b)
{
    return a.isValid() && b.isValid() && !a.host().isEmpty()
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && effectivePort(a) == effectivePort(b);
}

}  // namespace

QString KPConfig::storeRoot()
{
    return overridden("KP_STORE_ROOT", kpconfig::kStoreRoot);
}

QString KPConfig::catalogueRoot()
{
    return overridden("KP_CATALOGUE_ROOT", kpconfig::kCatalogueRoot);
}

QString KPConfig::pushRoot()
{
    return overridden("KP_PUSH_ROOT", kpconfig::kPushRoot);
}

QString KPConfig::webHost()
{
    return overridden("KP_WEB_HOST", kpconfig::kWebHost);
}

QString KPConfig::imageHostDomain()
{
    return overridden("KP_IMAGE_HOST_DOMAIN", kpconfig::kImageHostDomain);
}

QString KPConfig::trustedCaPath()
{
    return qEnvironmentVariable("KP_EXTRA_CA_FILE");
}

bool KPConfig::isServiceUrl(const QString& url)
{
    const QUrl candidate(url, QUrl::StrictMode);
    const QString scheme = candidate.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // The web host has no scheme of its own; its pages are served over HTTP.
    const std::array<QUrl, 4> roots = {QUrl(storeRoot()), QUrl(catalogueRoot()), QUrl(pushRoot()),
                                       QUrl(QStringLiteral("http://") + webHost())};
    for (const QUrl& root : roots) {
        if (sameEndpoint(candidate, root))
            return true;
    }
    return false;
}
