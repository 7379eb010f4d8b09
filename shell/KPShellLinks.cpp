/*
 * Decides by form alone whether an id or address is acceptable; nothing is looked up.
 */
#include "shell/KPShellLinks.h"

#include <QRegularExpression>

namespace KPShellLinks {

bool isPlainId(const QString& id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z_-]{1,64}$"));
    return pattern.match(id).hasMatch();
}

bool isWebAddress(const QUrl& url)
{
    // A relative address has an empty scheme and is refused, like ftp.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

}  // namespace KPShellLinks
