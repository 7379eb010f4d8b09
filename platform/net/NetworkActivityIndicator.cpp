/*
 * Turns a count of running loads and an on/off switch into one visible state, and signals only
 * when that state flips. Each setter samples the visibility first, changes its field, then hands
 * the old value to update(), which compares it with the new one.
 */
#include "platform/net/NetworkActivityIndicator.h"

#include "platform/foundation/Services.h"

namespace platform {

NetworkActivityIndicator::NetworkActivityIndicator() = default;
NetworkActivityIndicator::~NetworkActivityIndicator() = default;

NetworkActivityIndicator& NetworkActivityIndicator::sharedManager()
{
    return Services::get<NetworkActivityIndicator>();
}

void NetworkActivityIndicator::setEnabled(bool enabled)
{
    const bool was = isNetworkActivityIndicatorVisible();
    m_enabled = enabled;
    update(was);
}

void NetworkActivityIndicator::incrementActivityCount()
{
    const bool was = isNetworkActivityIndicatorVisible();
    ++m_count;
    update(was);
}

void NetworkActivityIndicator::decrementActivityCount()
{
    const bool was = isNetworkActivityIndicatorVisible();
    // An unmatched decrement at 0 leaves 0, so the next increment still gives 1.
    m_count = qMax(0, m_count - 1);
    update(was);
}

void NetworkActivityIndicator::update(bool wasVisible)
{
    if (wasVisible != isNetworkActivityIndicatorVisible())
        emit visibilityChanged(isNetworkActivityIndicatorVisible());
}

}  // namespace platform

#include "moc_NetworkActivityIndicator.cpp"
