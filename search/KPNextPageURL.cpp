/*
 * Compares a parsed address with the catalogue root by scheme, host and effective port, refusing
 * relative or invalid ones and those carrying user info.
 */
#include "search/KPNextPageURL.h"

#include "service/KPConfig.h"

#include <QUrl>

namespace {

int portOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

}  // namespace

bool KPNextPageURL::isAllowed(const QString& url)
{
    const QUrl next(url);
    const QUrl root(KPConfig::catalogueRoot());
    if (!next.isValid() || next.isRelative() || !root.isValid())
        return false;
    const QString scheme = next.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    return scheme == root.scheme().toLower() && next.host().compare(root.host(), Qt::CaseInsensitive) == 0 &&
           portOf(next) == portOf(root) && next.userInfo().isEmpty();
}
