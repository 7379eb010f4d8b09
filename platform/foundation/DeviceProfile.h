#pragma once
// What the client knows of the device it pretends to run on: the phone-sized screen
// and the system facts sent to the service. Tests change it to try other systems.

#include <QSizeF>
#include <QString>

namespace platform {

struct DeviceProfile {
    QSizeF screenSize{320, 568};  // points
    double scale = 2.0;
    QString systemName = QStringLiteral("iPhone OS");
    QString systemVersion = QStringLiteral("8.0");
    QString machine = QStringLiteral("iPhone6,1");  // the kernel's machine name
    QString model = QStringLiteral("iPhone");
    QString hwModel = QStringLiteral("N51AP");
    QString name = QStringLiteral("iPhone");  // the user's name for the device

    [[nodiscard]] static DeviceProfile current();
    static void setCurrent(const DeviceProfile& profile);
    // The major system version as a number (8.0 for "8.0.2").
    [[nodiscard]] double systemVersionNumber() const;
};

}  // namespace platform
