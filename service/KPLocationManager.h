#pragma once
// Takes one position fix on request and hands it to every registered listener, or
// tells them that it failed or was cancelled; keeps the last good coordinate. One
// shared instance for the process; main thread.

#include "platform/location/LocationManager.h"

#include <QPointF>

#include <memory>
#include <vector>

// A listener of the location helper; each message it does not override is ignored.
class KPLocationListener {
public:
    virtual ~KPLocationListener() = default;
    // The coordinate as a point: x latitude, y longitude.
    virtual void notifyLocation(const QPointF& coordinate);
    virtual void notifyFailWithError(const platform::Error& error);
    virtual void notifyCanceled();
};

class KPLocationManager final : public platform::LocationManagerDelegate {
public:
    KPLocationManager();
    ~KPLocationManager() override;

    static KPLocationManager& getInstance();

    [[nodiscard]] bool isLocating() const { return m_isLocating; }
    // The last good coordinate (x latitude, y longitude); (0, 0) until the first.
    [[nodiscard]] QPointF location() const { return m_location; }
    [[nodiscard]] const std::vector<std::shared_ptr<KPLocationListener>>& listeners() const { return m_listeners; }
    // Made on the first startLocating; null before.
    [[nodiscard]] platform::LocationManager* manager() const { return m_manager.get(); }

    // Listeners are held until removed; adding one again moves it to the end.
    void addListener(const std::shared_ptr<KPLocationListener>& listener);
    void removeListener(const std::shared_ptr<KPLocationListener>& listener);

    [[nodiscard]] bool isEnable() const;
    // NO when location services are off; YES when a fix is (already) being sought.
    bool startLocating();
    // Only while locating: stops and tells the listeners notifyCanceled.
    void stopLocating();

    void locationManagerDidUpdateToLocation(platform::LocationManager& manager, const platform::Location& newLocation,
                                            const std::optional<platform::Location>& oldLocation) override;
    void locationManagerDidFailWithError(platform::LocationManager& manager,
                                         const platform::Error& error) override;
    void locationManagerDidPauseLocationUpdates(platform::LocationManager& manager) override;

private:
    template <class Fn>
    void notifyAll(Fn&& fn);

    bool m_isLocating = false;
    QPointF m_location;
    std::vector<std::shared_ptr<KPLocationListener>> m_listeners;
    std::unique_ptr<platform::LocationManager> m_manager;
};
