#pragma once
// The audio route as the phone's route picker sees it: whether wireless routes exist
// (the route button shows only then), whether the first output is a wireless player
// (AirPlay), and how many screens are attached (more than one: the picture is
// mirrored). One per process (a service of platform::Services); main thread.
//
// Difference from the phone: this machine has no wireless routes, so every value is
// what tests or a settings screen set; routesChanged() follows each change.

#include <QObject>

namespace platform {

class AudioRoute : public QObject {
    Q_OBJECT
public:
    AudioRoute() = default;
    [[nodiscard]] static AudioRoute& shared();

    [[nodiscard]] bool wirelessRoutesAvailable() const { return m_available; }
    void setWirelessRoutesAvailable(bool available);
    [[nodiscard]] bool isFirstOutputAirPlay() const { return m_airPlay; }
    void setFirstOutputAirPlay(bool airPlay);
    [[nodiscard]] int screenCount() const { return m_screens; }
    void setScreenCount(int count);

signals:
    void routesChanged();

private:
    bool m_available = false;
    bool m_airPlay = false;
    int m_screens = 1;
};

}  // namespace platform
