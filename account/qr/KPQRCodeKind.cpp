/*
 * Sorts scanned text by its last characters and, in separate steps, checks its address and reads
 * its card number, so a kind alone does not mean that the text may be used.
 */
#include "account/qr/KPQRCodeKind.h"

#include "service/KPConfig.h"

#include <QUrl>
#include <QUrlQuery>

KPQRCodeKind KPQRCodeKindOf::kind(const QString& text)
{
    if (text.endsWith(QLatin1String("type=1")))
        return KPQRCodeKind::Login;
    if (text.endsWith(QLatin1String("type=2")))
        return KPQRCodeKind::Payment;
    if (text.endsWith(QLatin1String("type=4")))
        return KPQRCodeKind::Card;
    return KPQRCodeKind::None;
}

bool KPQRCodeKindOf::isUsable(const QString& text)
{
    return !text.isEmpty() && KPConfig::isServiceUrl(text);
}

QString KPQRCodeKindOf::cardNumber(const QString& text)
{
    // Strict parsing turns malformed text into an empty number instead of a repaired address;
    // percent escapes are decoded, so %31%32 reads as 12.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    return QUrlQuery(url).queryItemValue(QStringLiteral("card_no"), QUrl::FullyDecoded);
}

int KPQRCodeKindOf::loginType(KPQRCodeKind kind)
{
    switch (kind) {
    case KPQRCodeKind::Login:
        return 1;
    case KPQRCodeKind::Payment:
        return 4;
    case KPQRCodeKind::Card:
        return 5;
    case KPQRCodeKind::None:
        break;
    }
    return 0;
}
