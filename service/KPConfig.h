#pragma once
// The service's roots at run time: the compiled-in values, each overridden by an
// environment variable read on every call (tests and the demo run point them at the
// local stand-in after start). Stateless; any thread.

// The generated compiled-in values (namespace kpconfig) come along with this header,
// so a file in this folder that includes "KPConfig.h" gets both.
#include <KPConfig.h>

#include <QString>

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

    // Whether url is http(s) on the host and port of one of the service's roots or
    // its web host: the only places the passport and auth token may be sent.
    [[nodiscard]] static bool isServiceUrl(const QString& url);
};
