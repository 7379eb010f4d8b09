#pragma once
// Shared set-up of the interface kit tests: the device profile is put back after each
// test, and a screen helper builds a window with a navigation stack.

#include "platform/foundation/DeviceProfile.h"
#include "tests/support/TestEnvironment.h"

#include <QColor>
#include <QImage>

namespace uitest {

class UiTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        m_profile = platform::DeviceProfile::current();
    }
    void TearDown() override
    {
        platform::DeviceProfile::setCurrent(m_profile);
        testsupport::Test::TearDown();
    }
    static void setSystemVersion(const QString& version)
    {
        auto profile = platform::DeviceProfile::current();
        profile.systemVersion = version;
        platform::DeviceProfile::setCurrent(profile);
    }
    static void setScale(double scale)
    {
        auto profile = platform::DeviceProfile::current();
        profile.scale = scale;
        platform::DeviceProfile::setCurrent(profile);
    }

private:
    platform::DeviceProfile m_profile;
};

inline bool sameColour(QRgb pixel, const QColor& colour, int tolerance = 2)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance && std::abs(qAlpha(pixel) - colour.alpha()) <= tolerance;
}

}  // namespace uitest
