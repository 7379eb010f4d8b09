/*
 * Turns each report into a record at the end of one list, which names() then filters by kind.
 * Starts, page views and events share that list, so their order relative to each other is kept.
 */
#include "platform/analytics/Analytics.h"

#include "platform/foundation/Services.h"

namespace platform {

Analytics& Analytics::shared()
{
    return Services::get<Analytics>();
}

void Analytics::startWithAppkey(const QString& appKey, const QString& version, int reportPolicy,
                                const QString& channelId)
{
    // Each call adds a record of its own; an earlier start is not replaced.
    m_records.append({Kind::Start, appKey,
                      {{QStringLiteral("version"), version},
                       {QStringLiteral("reportPolicy"), reportPolicy},
                       {QStringLiteral("channelId"), channelId}}});
}

void Analytics::beginLogPageView(const QString& page)
{
    m_records.append({Kind::PageBegin, page, {}});
}

void Analytics::endLogPageView(const QString& page)
{
    m_records.append({Kind::PageEnd, page, {}});
}

void Analytics::event(const QString& eventId, const QVariantMap& attributes)
{
    m_records.append({Kind::Event, eventId, attributes});
}

// Repeats are kept: a page begun twice is listed twice. A kind without records gives an empty
// list.
QStringList Analytics::names(Kind kind) const
{
    QStringList result;
    for (const Record& record : m_records) {
        if (record.kind == kind)
            result.append(record.name);
    }
    return result;
}

}  // namespace platform
