#pragma once
// The device's system version compared with a version text as numbers, component by
// component ("7.0.1" is after "7.0", "10.0" after "9.1").

#include <QString>

class KPSystemVersion final {
public:
    KPSystemVersion() = delete;
    // Negative, 0 or positive as a is before, equal to or after b.
    [[nodiscard]] static int compare(const QString& a, const QString& b);
    // The current system (platform::DeviceProfile) compared with version.
    [[nodiscard]] static int compareWith(const QString& version);
};
