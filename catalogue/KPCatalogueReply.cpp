/*
 * Turns replies and errors of the service into one error type and the text to show. Errors built
 * here carry a marker among their values; messageOf shows a marked error's text as it is and maps
 * the others through KPError first.
 */
#include "catalogue/KPCatalogueReply.h"

#include "service/KPAFDataSource.h"
#include "service/KPConfig.h"
#include "service/KPError.h"
#include "service/KPJson.h"

#include "platform/foundation/Bundle.h"

#include <QJsonObject>
#include <QUrl>

namespace KPCatalogueReply {

namespace {

constexpr char kEnvelopeKey[] = "KPCatalogueEnvelope";
constexpr int kNoDataCode = 6;

// An address without a port gets its scheme's own, so https with no port equals https with 443;
// other schemes fall back to 80.
int defaultPort(const QUrl& url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

platform::Error noDataError()
{
    return platform::Error(QString::fromLatin1(KPError::kDomain), kNoDataCode,
                           platform::Bundle::localizedString(QStringLiteral("sv_responds_no_data")),
                           {{QString::fromLatin1(kEnvelopeKey), true}});
}

}  // namespace

platform::Error envelopeError(const QJsonValue& reply)
{
    // A reply of another shape reads as an empty object, so the text can be looked up before the
    // shape is tested.
    const QJsonObject envelope = reply.toObject();
    const QString text = KPJson::text(envelope, QLatin1StringView("statusText"));
    if (!reply.isObject() || text.isEmpty())
        return noDataError();
    return platform::Error(QString::fromLatin1(KPError::kDomain),
                           KPJson::int32(envelope, QLatin1StringView("status")), text,
                           {{QString::fromLatin1(kEnvelopeKey), true}});
}

platform::Error unsoundReplyError(const QJsonValue& reply)
{
    return KPAFDataSource::statusIsNormal(reply) ? noDataError() : envelopeError(reply);
}

bool isEnvelopeError(const platform::Error& error)
{
    return error.value(QString::fromLatin1(kEnvelopeKey)).toBool();
}

QString messageOf(const platform::Error& error)
{
    if (isEnvelopeError(error))
        return error.localizedDescription();
    return KPError::errorWithError(error).localizedDescription();
}

bool isCatalogueAddress(const QString& address)
{
    // Strict parsing refuses a malformed address instead of repairing it; a relative one has no
    // host to compare and is refused too.
    const QUrl next(address, QUrl::StrictMode);
    const QUrl root(KPConfig::catalogueRoot());
    if (!next.isValid() || next.isRelative() || next.host().isEmpty())
        return false;
    return next.scheme().compare(root.scheme(), Qt::CaseInsensitive) == 0
        && next.host().compare(root.host(), Qt::CaseInsensitive) == 0 && defaultPort(next) == defaultPort(root);
}

}  // namespace KPCatalogueReply
