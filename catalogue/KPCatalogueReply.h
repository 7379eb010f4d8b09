#pragma once
// How the catalogue's pages read the replies of the service: the error of a reply
// whose envelope is not normal, the text a failure shows, and whether a next-page
// address may be followed. No state; main thread.

#include "platform/net/Error.h"

#include <QJsonValue>
#include <QString>

namespace KPCatalogueReply {

// The failure of a reply that is not a normal envelope: its "status" and "statusText",
// or, for a reply of another shape or without a text, the "no data" error.
[[nodiscard]] platform::Error envelopeError(const QJsonValue& reply);
// The failure of a reply whose records are not sound: the envelope's own when it is not
// normal, else the "no data" error.
[[nodiscard]] platform::Error unsoundReplyError(const QJsonValue& reply);
// The text a failure shows: an error of the error model as it is, a transport error
// through the error model.
[[nodiscard]] QString messageOf(const platform::Error& error);
// Whether an error came from the service's envelope (rather than the transport).
[[nodiscard]] bool isEnvelopeError(const platform::Error& error);
// A next-page address is followed only to the catalogue's own scheme, host and port.
[[nodiscard]] bool isCatalogueAddress(const QString& address);

}  // namespace KPCatalogueReply
