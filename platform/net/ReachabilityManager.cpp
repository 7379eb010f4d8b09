/*
 * Holds a network status that is set rather than measured. A change goes out through the signal in
 * any case, and through the single block only while monitoring is on.
 */
#include "platform/net/ReachabilityManager.h"

#include "platform/foundation/Services.h"

#include <QPointer>

namespace platform {

ReachabilityManager::ReachabilityManager() = default;
ReachabilityManager::~ReachabilityManager() = default;

ReachabilityManager& ReachabilityManager::sharedManager()
{
    return Services::get<ReachabilityManager>();
}

void ReachabilityManager::startMonitoring()
{
    if (m_monitoring)
        return;
    m_monitoring = true;
    // Queued so that the block first runs after the caller returns; the flag is read again because
    // monitoring may have stopped by then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_monitoring && m_block)
                m_block(m_status);
        },
        Qt::QueuedConnection);
}

void ReachabilityManager::stopMonitoring()
{
    m_monitoring = false;
}

void ReachabilityManager::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
    if (m_monitoring && m_block)
        m_block(status);
}

}  // namespace platform

#include "moc_ReachabilityManager.cpp"
