#pragma once
// How the store managers read the store service's replies and answer their callers:
// the reply's status, status text and data, a request error's text, and a call of an
// optional block. Stateless; any thread.

#include "service/KPError.h"
#include "service/KPJson.h"

#include "platform/net/Error.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <utility>

namespace KPStoreReplyReading {

inline int statusOf(const QJsonValue& reply)
{
    return int(KPJson::integer(reply.toObject(), QLatin1StringView("status")));
}

inline QString statusTextOf(const QJsonValue& reply)
{
    return KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
}

inline QJsonObject dataOf(const QJsonValue& reply)
{
    return KPJson::object(reply.toObject(), QLatin1StringView("data"));
}

inline QString errorText(const platform::Error& error)
{
    return KPError::errorWithError(error).localizedDescription();
}

// The text of a normal reply whose data cannot be read.
inline QString unreadableText()
{
    return errorText(platform::Error(QString(), 6, QString()));
}

// Calls block with args when it is set.
template <class Block, class... Args>
void call(const Block& block, Args&&... args)
{
    if (block)
        block(std::forward<Args>(args)...);
}

}  // namespace KPStoreReplyReading
