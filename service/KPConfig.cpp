/*
 * Resolves the service's addresses and application ids and decides which URLs count as the
 * service's own. Addresses come from overridden(), which prefers an environment variable to the
 * compiled-in value. isServiceUrl() builds its list from those same getters, so overriding a
 * store, catalogue, push or web address also changes which hosts it accepts.
 */
#include "service/KPConfig.h"

#include <QUrl>

namespace {

// An empty variable counts as unset, so a blank export cannot erase a root.
QString overridden(const char* variable, const char* compiledIn)
{
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? QString::fromUtf8(compiledIn) : value;
}

int effectivePort(const QUrl& url)
{
    // QUrl gives -1 when no port is written, so an https address without a port must equal one
    // with 443. Any scheme other than https falls back to 80.
    if (url.port() != -1)
        return url.port();
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

bool sameEndpoint(const QUrl& a, const QUrl& b)
{
    // Schemes are not compared. A root overridden with plain http and no port counts as port 80,
    // so an https candidate without a port (443) does not match it. The host test keeps two
    // addresses without a host from matching.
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

QString KPConfig::passportWebHost()
{
    return overridden("KP_PASSPORT_WEB_HOST", kpconfig::kPassportWebHost);
}

QString KPConfig::weChatAppId()
{
    return QString::fromUtf8(kpconfig::kWeChatAppId);
}

QString KPConfig::weChatAppSecret()
{
    return QString::fromUtf8(kpconfig::kWeChatAppSecret);
}

QString KPConfig::weChatApiRoot()
{
    return overridden("KP_WECHAT_API_ROOT", kpconfig::kWeChatApiRoot);
}

QString KPConfig::qqAppId()
{
    return QString::fromUtf8(kpconfig::kQQAppId);
}

QString KPConfig::qqAppKey()
{
    return QString::fromUtf8(kpconfig::kQQAppKey);
}

QString KPConfig::qqOAuthRoot()
{
    return overridden("KP_QQ_OAUTH_ROOT", kpconfig::kQQOAuthRoot);
}

QString KPConfig::weiboAppKey()
{
    return QString::fromUtf8(kpconfig::kWeiboAppKey);
}

QString KPConfig::weiboAppSecret()
{
    return QString::fromUtf8(kpconfig::kWeiboAppSecret);
}

QString KPConfig::weiboApiRoot()
{
    return overridden("KP_WEIBO_API_ROOT", kpconfig::kWeiboApiRoot);
}

QString KPConfig::weiboRedirectUrl()
{
    // Follows an override of the API root, since it is built from the getter.
    return weiboApiRoot() + QStringLiteral("/oauth2/default.html");
}

QString KPConfig::homeUrl()
{
    return overridden("KP_HOME_URL", kpconfig::kHomeUrl);
}

QString KPConfig::bundleIdentifier()
{
    return QString::fromUtf8(kpconfig::kAppBundleId);
}

QList<QUrl> KPConfig::serviceRoots()
{
    // The web host has no scheme, and without one QUrl would not read it as a host; an optional
    // ":port" in it is parsed along.
    return {QUrl(storeRoot()), QUrl(catalogueRoot()), QUrl(pushRoot()), QUrl(QStringLiteral("https://") + webHost())};
}

bool KPConfig::isServiceUrl(const QString& url)
{
    // Strict mode leaves a malformed address invalid instead of repairing it, and its empty scheme
    // then fails the https test.
    const QUrl candidate(url, QUrl::StrictMode);
    // Credentials never travel in the clear, whatever host asks for them.
    if (candidate.scheme().toLower() != QLatin1String("https") || !candidate.userInfo().isEmpty())
        return false;
    // Only host and port are compared, so a root ending in "v3/" also admits other paths on the
    // same host.
    for (const QUrl& root : serviceRoots()) {
        if (sameEndpoint(candidate, root))
            return true;
    }
    return false;
}
