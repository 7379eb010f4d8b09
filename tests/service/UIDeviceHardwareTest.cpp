/*
 * Checks the device queries of UIDeviceHardware from two sides. Where a test can choose the
 * machine name, screen and scale, it installs a made-up device profile and expects exact codes and
 * texts; where the answer depends on the computer running the tests, it expects only ranges,
 * patterns and relations between values. The current profile is shared state, so the fixture keeps
 * the one it finds and puts it back after each test.
 */
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "service/KPUtility.h"
#include "service/UIDeviceHardware.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>

namespace {

class UIDeviceHardwareTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        // Taken after the base set-up, so that whatever profile the base leaves in place is the
        // one restored.
        m_saved = platform::DeviceProfile::current();
    }
    void TearDown() override
    {
        // Goes back before the base tear-down, the reverse of the order in SetUp.
        platform::DeviceProfile::setCurrent(m_saved);
        testsupport::Test::TearDown();
    }
    // Starts from the current profile and replaces only machine, screen and scale, so other facts
    // such as hwModel keep their values. The width is fixed at 320; tests vary the height alone.
    static void setDevice(const QString& machine, double screenHeight = 568, double scale = 2.0)
    {
        platform::DeviceProfile profile = platform::DeviceProfile::current();
        profile.machine = machine;
        profile.screenSize = QSizeF(320, screenHeight);
        profile.scale = scale;
        platform::DeviceProfile::setCurrent(profile);
    }

    platform::DeviceProfile m_saved;
};

TEST_F(UIDeviceHardwareTest, MachineNamesGiveFamilyCodesAndModelNames)
{
    struct Case {
        const char* machine;
        double screenHeight;
        int code;
        const char* name;
    };
    // Code and name are looked up separately: iPhone6,1 has its own code 12 but only the general
    // name. A known prefix with an unlisted number gets the family's unknown code, as iPhone7,2
    // gets 26. For x86_64 and i386 the screen height decides: 480 gives 2, while 568 and 667 give
    // 3. Matching is case-sensitive, so iphone5,2 falls through to 0.
    const std::vector<Case> cases{
        {"iFPGA", 568, 30, "iFPGA"},
        {"iPhone1,1", 568, 6, "iPhone 1G"},
        {"iPhone1,2", 568, 7, "iPhone 3G"},
        {"iPhone1,3", 568, 26, "Unknown iPhone"},
        {"iPhone2,1", 568, 8, "iPhone 3GS"},
        {"iPhone3,3", 568, 9, "iPhone 4"},
        {"iPhone4,1", 568, 10, "iPhone 4S"},
        {"iPhone5,2", 568, 11, "iPhone 5"},
        {"iPhone6,1", 568, 12, "Unknown iOS device"},
        {"iPhone7,1", 568, 13, "Unknown iOS device"},
        {"iPhone7,2", 568, 26, "Unknown iPhone"},
        {"iPod1,1", 568, 14, "iPod touch 1G"},
        {"iPod2,1", 568, 15, "iPod touch 2G"},
        {"iPod3,1", 568, 16, "iPod touch 3G"},
        {"iPod4,1", 568, 17, "iPod touch 4G"},
        {"iPod5,1", 568, 18, "Unknown iOS device"},
        {"iPod7,1", 568, 27, "Unknown iPod"},
        {"iPad1,1", 568, 19, "iPad 1G"},
        {"iPad2,5", 568, 20, "iPad 2G"},
        {"iPad3,4", 568, 21, "iPad 3G"},
        {"iPad4,1", 568, 22, "iPad 4G"},
        {"iPad5,3", 568, 28, "Unknown iPad"},
        {"AppleTV2,1", 568, 23, "Apple TV 2G"},
        {"AppleTV3,2", 568, 24, "Apple TV 3G"},
        {"AppleTV5,3", 568, 29, "Unknown Apple TV"},
        {"x86_64", 568, 3, "iPhone5 Simulator"},
        {"x86_64", 480, 2, "iPhone4 Simulator"},
        {"i386", 480, 2, "iPhone4 Simulator"},
        {"i386", 667, 3, "iPhone5 Simulator"},
        {"iphone5,2", 568, 0, "Unknown iOS device"},
        {"Watch1,1", 568, 0, "Unknown iOS device"},
        {"", 568, 0, "Unknown iOS device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << " on " << c.screenHeight);
        setDevice(QString::fromLatin1(c.machine), c.screenHeight);
        EXPECT_EQ(UIDeviceHardware::platform(), QString::fromLatin1(c.machine));
        EXPECT_EQ(UIDeviceHardware::platformType(), c.code);
        EXPECT_EQ(UIDeviceHardware::platformString(), QString::fromLatin1(c.name));
    }
}

TEST_F(UIDeviceHardwareTest, FamiliesAndDisplay)
{
    struct Case {
        const char* machine;
        int family;
    };
    for (const Case& c : {Case{"iPhone5,2", 0}, Case{"iPod5,1", 1}, Case{"iPad3,4", 2}, Case{"AppleTV3,1", 3},
                          Case{"x86_64", 4}}) {
        SCOPED_TRACE(c.machine);
        setDevice(QString::fromLatin1(c.machine));
        EXPECT_EQ(UIDeviceHardware::deviceFamily(), c.family);
    }
    setDevice(QStringLiteral("iPhone5,2"), 568, 2.0);
    EXPECT_TRUE(UIDeviceHardware::hasRetinaDisplay());
    // Only a scale of 2.0 counts here; a denser screen at 3.0 is answered with false.
    setDevice(QStringLiteral("iPhone5,2"), 568, 3.0);
    EXPECT_FALSE(UIDeviceHardware::hasRetinaDisplay());
    setDevice(QStringLiteral("iPhone1,1"), 480, 1.0);
    EXPECT_FALSE(UIDeviceHardware::hasRetinaDisplay());

    // Read back from the profile because setDevice never sets hwModel.
    EXPECT_EQ(UIDeviceHardware::getSysInfoByName("hw.model"), platform::DeviceProfile::current().hwModel);
    EXPECT_EQ(UIDeviceHardware::hwmodel(), platform::DeviceProfile::current().hwModel);
    // An unknown name and a null pointer both end in an empty text. QString compares null and
    // empty as equal, so either would pass.
    EXPECT_EQ(UIDeviceHardware::getSysInfoByName("kern.unknown"), QString());
    EXPECT_EQ(UIDeviceHardware::getSysInfoByName(nullptr), QString());
}

TEST_F(UIDeviceHardwareTest, DiskSpaceTexts)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    // Megabytes are cut off, not rounded: 1048575 bytes, one short of a megabyte, give 0MB.
    // Exactly 1 GiB still reads 1024MB; gigabytes start above it, so 1025 MiB (1074790400) reads
    // 1.0GB. The cast in the last row makes the shift 64 bits wide, since 64 << 30 does not fit an
    // int.
    for (const Case& c : {Case{0, "0MB"}, Case{1048575, "0MB"}, Case{1048576, "1MB"},
                          Case{1073741824, "1024MB"}, Case{1074790400, "1.0GB"}, Case{1610612736, "1.5GB"},
                          Case{qint64(64) << 30, "64.0GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(UIDeviceHardware::formatDiskSpace(c.bytes), QString::fromLatin1(c.text));
    }
}

TEST_F(UIDeviceHardwareTest, MachineFactsComeFromThisSystem)
{
    const double used = UIDeviceHardware::usedMemory();
    EXPECT_GT(used, 1.0);
    EXPECT_LT(used, 1024.0 * 1024.0);
    EXPECT_GE(UIDeviceHardware::cpuCount(), 1u);
    // More than 4 GiB of memory must not wrap around.
    EXPECT_GT(UIDeviceHardware::totalMemory(), quint64(64) << 20);
    // An upper bound of 2^50 bytes catches a value scaled by the wrong unit.
    EXPECT_LT(UIDeviceHardware::totalMemory(), quint64(1) << 50);
    EXPECT_LE(UIDeviceHardware::userMemory(), UIDeviceHardware::totalMemory());
    // An unknown selector yields zero.
    EXPECT_EQ(UIDeviceHardware::getSysInfo(999), 0u);

    const qint64 total = UIDeviceHardware::totalDiskSpace();
    EXPECT_GT(total, 0);
    EXPECT_GE(total, UIDeviceHardware::freeDiskSpace());
    // The same two shapes as in DiskSpaceTexts: whole megabytes, or gigabytes with one decimal.
    const QRegularExpression sizeText(QStringLiteral("^(\\d+MB|\\d+\\.\\dGB)$"));
    EXPECT_TRUE(sizeText.match(UIDeviceHardware::totalDiskSpaceToString()).hasMatch());
    EXPECT_TRUE(sizeText.match(UIDeviceHardware::freeDiskSpaceToString()).hasMatch());
}

TEST_F(UIDeviceHardwareTest, RandomIdentifiersAndHardwareAddress)
{
    const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$"));
    const QString first = UIDeviceHardware::deviceUUID();
    const QString second = UIDeviceHardware::deviceUUID();
    EXPECT_TRUE(hex32.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(hex32.match(second).hasMatch());
    // A new value per call, so a caller that needs a stable one has to store it.
    EXPECT_NE(first, second);

    const QString mac = UIDeviceHardware::macaddress();
    EXPECT_EQ(UIDeviceHardware::macAddress(), mac);
    // Without a hardware address both identifiers built from it must be null too, not the hash of
    // an empty text.
    if (mac.isNull()) {
        EXPECT_TRUE(UIDeviceHardware::uniqueDeviceIdentifier().isNull());
        EXPECT_TRUE(UIDeviceHardware::uniqueGlobalDeviceIdentifier().isNull());
        return;
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(mac).hasMatch());
    EXPECT_NE(mac, QStringLiteral("00:00:00:00:00:00"));
    // Hashing the address alone gives the same result in every application on the machine; the
    // next one adds the bundle identifier and so differs between applications.
    EXPECT_EQ(UIDeviceHardware::uniqueGlobalDeviceIdentifier(), KPUtility::md5Hash(mac));
    EXPECT_EQ(UIDeviceHardware::uniqueDeviceIdentifier(), KPUtility::md5Hash(mac + platform::Bundle::identifier()));
}

}  // namespace
