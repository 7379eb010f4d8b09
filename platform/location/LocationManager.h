#pragma once
// The location service: managers that deliver position fixes to their delegate on
// the main thread. There is no positioning hardware here; the device's location
// source (LocationService) is fed by tests and the demo run, and delivers to every
// manager that is updating. Main thread.

#include "platform/net/Error.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace platform {

// One position fix. A negative horizontal accuracy marks an invalid fix.
struct Location {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;  // metres
    QDateTime timestamp;
};

class LocationManager;

// The delegate's messages; the defaults do nothing.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    virtual void locationManagerDidUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                                    const std::optional<Location>& oldLocation);
    virtual void locationManagerDidFailWithError(LocationManager& manager, const Error& error);
    virtual void locationManagerDidPauseLocationUpdates(LocationManager& manager);
};

class LocationManager final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDistanceFilterNone = -1.0;
    static constexpr double kAccuracyBest = -1.0;

    explicit LocationManager(QObject* parent = nullptr);
    ~LocationManager() override;

    // Whether the user allows location services on the device.
    [[nodiscard]] static bool locationServicesEnabled();

    // The delegate is not owned; it must outlive its registration or be cleared.
    void setDelegate(LocationManagerDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] LocationManagerDelegate* delegate() const { return m_delegate; }
    void setDistanceFilter(double metres) { m_distanceFilter = metres; }
    [[nodiscard]] double distanceFilter() const { return m_distanceFilter; }
    void setDesiredAccuracy(double metres) { m_desiredAccuracy = metres; }
    [[nodiscard]] double desiredAccuracy() const { return m_desiredAccuracy; }

    void startUpdatingLocation();
    void stopUpdatingLocation();
    [[nodiscard]] bool isUpdating() const { return m_updating; }
    // The latest fix this manager received, valid or not.
    [[nodiscard]] std::optional<Location> location() const { return m_location; }

private:
    friend class LocationService;
    void deliver(const Location& fix);
    void fail(const Error& error);
    void pause();

    LocationManagerDelegate* m_delegate = nullptr;
    double m_distanceFilter = kDistanceFilterNone;
    double m_desiredAccuracy = kAccuracyBest;
    bool m_updating = false;
    std::optional<Location> m_location;
};

// The device's location source (a service of the container).
class LocationService final {
public:
    LocationService() = default;
    static LocationService& shared();

    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }

    // Hands a fix, a failure or a pause to every manager that is updating, in the
    // order they started.
    void deliverFix(const Location& fix);
    void deliverError(const Error& error);
    void pauseUpdates();

    // Number of startUpdatingLocation calls that began updates since the last reset.
    [[nodiscard]] int startCount() const { return m_starts; }
    [[nodiscard]] int updatingCount() const;

private:
    friend class LocationManager;
    void started(LocationManager* manager);
    void stopped(LocationManager* manager);
    std::vector<QPointer<LocationManager>> updating() const;

    bool m_enabled = true;
    int m_starts = 0;
    std::vector<QPointer<LocationManager>> m_updating;
};

}  // namespace platform
