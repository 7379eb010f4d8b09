/*
 * Passes fixes, errors and pauses from one shared source to the delegates of the managers that are
 * updating. A manager enters the service's list when it starts and leaves it when it stops or is
 * destroyed; its m_updating flag keeps a repeated start or stop from reaching the service. The
 * list holds QPointers, so it never keeps a manager alive.
 */
#include "platform/location/LocationManager.h"

#include "platform/foundation/Services.h"

#include <algorithm>

namespace platform {

void LocationManagerDelegate::locationManagerDidUpdateToLocation(LocationManager&, const Location&,
                                                                 const std::optional<Location>&)
{
}

void LocationManagerDelegate::locationManagerDidFailWithError(LocationManager&, const Error&) {}

void LocationManagerDelegate::locationManagerDidPauseLocationUpdates(LocationManager&) {}

LocationManager::LocationManager(QObject* parent)
    : QObject(parent)
{
}

LocationManager::~LocationManager()
{
    if (m_updating && Services::has<LocationService>())
        LocationService::shared().stopped(this);
}

bool LocationManager::locationServicesEnabled()
{
    return LocationService::shared().enabled();
}

void LocationManager::startUpdatingLocation()
{
    if (m_updating)
        return;
    m_updating = true;
    LocationService::shared().started(this);
}

void LocationManager::stopUpdatingLocation()
{
    if (!m_updating)
        return;
    m_updating = false;
    // While the process winds down the source may already be gone.
    if (Services::has<LocationService>())
        LocationService::shared().stopped(this);
}

// Stores the fix before telling the delegate, so location() already gives the new one during the
// call; old is empty for the first fix. Neither the distance filter nor the accuracy is looked at
// here.
void LocationManager::deliver(const Location& fix)
{
    const std::optional<Location> old = m_location;
    m_location = fix;
    if (m_delegate)
        m_delegate->locationManagerDidUpdateToLocation(*this, fix, old);
}

void LocationManager::fail(const Error& error)
{
    if (m_delegate)
        m_delegate->locationManagerDidFailWithError(*this, error);
}

// Leaves m_updating set, so the manager stays in the list and later fixes still reach it.
void LocationManager::pause()
{
    if (m_delegate)
        m_delegate->locationManagerDidPauseLocationUpdates(*this);
}

LocationService& LocationService::shared()
{
    return Services::get<LocationService>();
}

void LocationService::started(LocationManager* manager)
{
    ++m_starts;
    m_updating.emplace_back(manager);
}

// Sweeps out entries whose manager is gone along with the one that stopped.
void LocationService::stopped(LocationManager* manager)
{
    std::erase_if(m_updating, [manager](const QPointer<LocationManager>& p) { return p.isNull() || p == manager; });
}

std::vector<QPointer<LocationManager>> LocationService::updating() const
{
    return m_updating;
}

int LocationService::updatingCount() const
{
    return int(std::count_if(m_updating.begin(), m_updating.end(), [](const auto& p) { return !p.isNull(); }));
}

// Delivery walks a copy: a delegate may stop or start managers while it is told.
void LocationService::deliverFix(const Location& fix)
{
    // Both tests are needed at each step, as an earlier delegate may have destroyed or stopped
    // this manager. One started during the walk is not in the copy and waits for the next fix.
    for (const QPointer<LocationManager>& manager : updating()) {
        if (manager && manager->isUpdating())
            manager->deliver(fix);
    }
}

void LocationService::deliverError(const Error& error)
{
    for (const QPointer<LocationManager>& manager : updating()) {
        if (manager && manager->isUpdating())
            manager->fail(error);
    }
}

void LocationService::pauseUpdates()
{
    for (const QPointer<LocationManager>& manager : updating()) {
        if (manager && manager->isUpdating())
            manager->pause();
    }
}

}  // namespace platform

#include "moc_LocationManager.cpp"
