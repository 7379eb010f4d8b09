#pragma once
// Which "next" addresses of a list reply the client follows: only those on the
// catalogue's own scheme, host and port, so a reply cannot send the common request
// headers (the device identifiers among them) anywhere else. Stateless; any thread.

#include <QString>

class KPNextPageURL final {
public:
    KPNextPageURL() = delete;

    [[nodiscard]] static bool isAllowed(const QString& url);
};
