#pragma once
// The system's output volume, 0 to 1, as the phone's music player controller reads
// and sets it, with a signal on every change. One per process (a service of
// platform::Services); main thread.
//
// Difference from the phone: the level lives in the process (0.5 at start); players
// of this process follow it.

#include <QObject>

namespace platform {

class SystemVolume : public QObject {
    Q_OBJECT
public:
    SystemVolume() = default;
    [[nodiscard]] static SystemVolume& shared();

    [[nodiscard]] double volume() const { return m_volume; }
    // Clamped to [0, 1].
    void setVolume(double volume);

signals:
    void volumeChanged(double volume);

private:
    double m_volume = 0.5;
};

}  // namespace platform
