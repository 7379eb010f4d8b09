/*
 * Runs one position request at a time and shares its outcome among the registered listeners.
 * startLocating() switches the platform's location manager on; the first update or failure
 * switches it off again and is passed on, and stopLocating() ends a running request with a cancel
 * message. m_isLocating tells whether a request is running and is cleared before listeners are
 * told. m_location keeps the last coordinate.
 */
#include "service/KPLocationManager.h"

#include "platform/foundation/Services.h"

#include <algorithm>

void KPLocationListener::notifyLocation(const QPointF&) {}
void KPLocationListener::notifyFailWithError(const platform::Error&) {}
void KPLocationListener::notifyCanceled() {}

KPLocationManager::KPLocationManager() = default;

KPLocationManager::~KPLocationManager()
{
    // Listeners go first and the delegate is detached before the stop, so nothing the stop
    // triggers can call back into an object being destroyed.
    m_listeners.clear();
    if (m_manager) {
        m_manager->setDelegate(nullptr);
        m_manager->stopUpdatingLocation();
    }
}

KPLocationManager& KPLocationManager::getInstance()
{
    return platform::Services::get<KPLocationManager>();
}

void KPLocationManager::addListener(const std::shared_ptr<KPLocationListener>& listener)
{
    if (!listener)
        return;
    // Adding a listener again keeps a single entry, so it is told once, and moves it to the end of
    // the order.
    std::erase(m_listeners, listener);
    m_listeners.push_back(listener);
}

void KPLocationManager::removeListener(const std::shared_ptr<KPLocationListener>& listener)
{
    if (!listener)
        return;
    std::erase(m_listeners, listener);
}

bool KPLocationManager::isEnable() const
{
    return platform::LocationManager::locationServicesEnabled();
}

bool KPLocationManager::startLocating()
{
    if (!isEnable())
        return false;
    // A second caller joins the running request and gets its outcome as a listener. False
    // therefore means only that location services are off.
    if (m_isLocating)
        return true;
    m_isLocating = true;
    if (!m_manager)
        m_manager = std::make_unique<platform::LocationManager>();
    m_manager->setDistanceFilter(platform::LocationManager::kDistanceFilterNone);
    m_manager->setDesiredAccuracy(platform::LocationManager::kAccuracyBest);
    // Set before updates start, so that even an immediate answer finds its receiver.
    m_manager->setDelegate(this);
    m_manager->stopUpdatingLocation();
    m_manager->startUpdatingLocation();
    return true;
}

void KPLocationManager::stopLocating()
{
    // Once a result has arrived the flag is down, so a late stop sends no cancel message after it.
    if (!m_isLocating)
        return;
    m_isLocating = false;
    if (m_manager)
        m_manager->stopUpdatingLocation();
    notifyAll([](KPLocationListener& l) { l.notifyCanceled(); });
}

// A listener may add or remove listeners while it is told: the walk goes over the
// listeners registered when it began, skipping any removed meanwhile, so removing
// one never makes the next miss its message.
template <class Fn>
void KPLocationManager::notifyAll(Fn&& fn)
{
    // The copy also shares ownership: a listener that removes itself stays alive until its call
    // returns. One added during the walk first hears the next message.
    const std::vector<std::shared_ptr<KPLocationListener>> snapshot = m_listeners;
    for (const std::shared_ptr<KPLocationListener>& listener : snapshot) {
        if (std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end())
            fn(*listener);
    }
}

void KPLocationManager::locationManagerDidUpdateToLocation(platform::LocationManager& manager,
                                                           const platform::Location& newLocation,
                                                           const std::optional<platform::Location>&)
{
    // Cleared before the listeners are told, since one of them may call startLocating() at once;
    // with the flag still set that call would return true without starting anything.
    m_isLocating = false;
    manager.stopUpdatingLocation();
    // A negative accuracy marks the coordinate as invalid; zero still counts as usable.
    if (newLocation.horizontalAccuracy >= 0) {
        const std::optional<platform::Location> latest = manager.location();
        // x holds the latitude and y the longitude, the reverse of the usual map axes.
        if (latest)
            m_location = QPointF(latest->latitude, latest->longitude);
        // A local copy, so all listeners get the same coordinate even if one of them starts a
        // request that changes m_location during the walk.
        const QPointF coordinate = m_location;
        notifyAll([&](KPLocationListener& l) { l.notifyLocation(coordinate); });
    } else {
        const platform::Error error(QStringLiteral("locationManager.horizontalAccuracy<0"), 0);
        notifyAll([&](KPLocationListener& l) { l.notifyFailWithError(error); });
    }
}

void KPLocationManager::locationManagerDidFailWithError(platform::LocationManager& manager,
                                                        const platform::Error& error)
{
    // Same order as for an update, so a listener can retry from within its failure message.
    m_isLocating = false;
    manager.stopUpdatingLocation();
    notifyAll([&](KPLocationListener& l) { l.notifyFailWithError(error); });
}

void KPLocationManager::locationManagerDidPauseLocationUpdates(platform::LocationManager&) {}
