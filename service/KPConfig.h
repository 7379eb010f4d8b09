#pragma once
// The service's roots at run time: the compiled-in values, each overridden by an
// environment variable read on every call (tests and the demo run point them at the
// local stand-in after start). Stateless; any thread.

// The generated compiled-in values (namespace kpconfig) come along with this header,
// so a file in this folder that includes "KPConfig.h" gets both.
#include <KPConfig.h>

#include <QList>
#include <QString>

class QUrl;

class KPConfig final {
public:
    KPConfig() = delete;

    // Store and account API, HTTPS, ends in "/" (KP_STORE_ROOT).
    [[nodiscard]] static QString storeRoot();
    // Catalogue API, ends in "v3/" (KP_CATALOGUE_ROOT).
    [[nodiscard]] static QString catalogueRoot();
    // Push-registration API, ends in "v1/" (KP_PUSH_ROOT).
    [[nodiscard]] static QString pushRoot();
    // Host (optionally host:port) of the service's web pages, no scheme (KP_WEB_HOST).
    [[nodiscard]] static QString webHost();
    // Domain of the picture host (KP_IMAGE_HOST_DOMAIN).
    [[nodiscard]] static QString imageHostDomain();
    // Path of an extra CA certificate (PEM) to trust besides the system's, or empty
    // (KP_EXTRA_CA_FILE, the same file the network layer trusts). There is no compiled-in value.
    [[nodiscard]] static QString trustedCaPath();

    // Host of the account service's web pages (password recovery), no scheme
    // (KP_PASSPORT_WEB_HOST).
    [[nodiscard]] static QString passportWebHost();

    // Outside sign-on services. Ids, keys and secrets are compiled in; the web API
    // roots (no trailing "/") and the service's home page can be overridden.
    [[nodiscard]] static QString weChatAppId();
    [[nodiscard]] static QString weChatAppSecret();
    [[nodiscard]] static QString weChatApiRoot();    // KP_WECHAT_API_ROOT, ends in "/sns"
    [[nodiscard]] static QString qqAppId();
    [[nodiscard]] static QString qqAppKey();
    [[nodiscard]] static QString qqOAuthRoot();      // KP_QQ_OAUTH_ROOT
    [[nodiscard]] static QString weiboAppKey();
    [[nodiscard]] static QString weiboAppSecret();
    [[nodiscard]] static QString weiboApiRoot();     // KP_WEIBO_API_ROOT
    // Weibo's default OAuth redirect page: the API root followed by "/oauth2/default.html".
    [[nodiscard]] static QString weiboRedirectUrl();
    [[nodiscard]] static QString homeUrl();          // KP_HOME_URL
    [[nodiscard]] static QString bundleIdentifier();

    // The service's own addresses: its roots and its web host (as https). Their hosts
    // and ports are the only ones the device's and the user's fields go to.
    [[nodiscard]] static QList<QUrl> serviceRoots();
    // Whether url is https on the host and port of one of the service's roots or
    // its web host: the only places the passport and auth token may be sent.
    [[nodiscard]] static bool isServiceUrl(const QString& url);
};
