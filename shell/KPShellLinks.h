#pragma once
// What the shell accepts from replies and notifications before it opens anything: ids
// that go into a service address, and addresses it loads or shows. Stateless; any thread.

#include <QString>
#include <QUrl>

namespace KPShellLinks {

// An id of the catalogue: 1 to 64 letters, digits, "_" or "-" (nothing that could
// change the path or query of the address it goes into).
[[nodiscard]] bool isPlainId(const QString& id);
// An http or https address with a host.
[[nodiscard]] bool isWebAddress(const QUrl& url);

}  // namespace KPShellLinks
