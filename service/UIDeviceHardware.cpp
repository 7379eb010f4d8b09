/*
 * Answers questions about the device from two sources. Names, model codes and families are derived
 * from the machine name in the device profile, while memory, processor, disk and network values
 * are asked of the Linux system at each call. The numeric shortcuts go through getSysInfo() and
 * its selectors, and platformString() builds on platformType(). Nothing is cached, so two calls
 * may differ. Failures come back as 0, a null text or, for usedMemory(), a huge number, and
 * callers must tell these from real values.
 */
#include "service/UIDeviceHardware.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "service/KPUtility.h"

#include <QFile>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUuid>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace {

// Reads just the first line of a kernel file. A missing file, an unreadable one and text that is
// no number give 0, the same as a real 0.
quint64 readNumberFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const quint64 value = file.readLine().trimmed().toULongLong(&ok);
    return ok ? value : 0;
}

// Turns a sysconf page count into bytes: 1000 pages of 4096 bytes give 4096000. sysconf answers -1
// for what it does not know, so both values are checked before the cast to unsigned, which would
// make -1 enormous.
quint64 pages(int name)
{
    const long count = sysconf(name);
    const long size = sysconf(_SC_PAGESIZE);
    return count > 0 && size > 0 ? quint64(count) * quint64(size) : 0;
}

struct Model {
    int code;
    const char* name;
};

}  // namespace

QString UIDeviceHardware::getSysInfoByName(const char* name)
{
    // strcmp needs a real string, so null is answered before the comparisons.
    if (!name)
        return {};
    const platform::DeviceProfile profile = platform::DeviceProfile::current();
    if (std::strcmp(name, "hw.machine") == 0)
        return profile.machine;
    if (std::strcmp(name, "hw.model") == 0)
        return profile.hwModel;
    return QString();
}

QString UIDeviceHardware::platform()
{
    return getSysInfoByName("hw.machine");
}

QString UIDeviceHardware::hwmodel()
{
    return getSysInfoByName("hw.model");
}

quint64 UIDeviceHardware::getSysInfo(uint selector)
{
    switch (selector) {
    case 1:
        return readNumberFile("/proc/sys/net/core/rmem_max");
    case 3: {
        // Counts the processors online now, which can be fewer than those installed.
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        return count > 0 ? quint64(count) : 0;
    }
    case 5:
        return pages(_SC_PHYS_PAGES);
    case 6:
        // Pages free at this moment, so the answer changes between calls, unlike the physical
        // total above.
        return pages(_SC_AVPHYS_PAGES);
    case 7: {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? quint64(size) : 0;
    }
    case 15:
        // The kernel gives kHz.
        return readNumberFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq") * 1000;
    default:
        return 0;
    }
}

quint64 UIDeviceHardware::cpuFrequency() { return getSysInfo(15); }
// Selector 14 has no case in getSysInfo(), so this goes to the default and gives 0.
quint64 UIDeviceHardware::busFrequency() { return getSysInfo(14); }
quint64 UIDeviceHardware::cpuCount() { return getSysInfo(3); }
quint64 UIDeviceHardware::totalMemory() { return getSysInfo(5); }
quint64 UIDeviceHardware::userMemory() { return getSysInfo(6); }
quint64 UIDeviceHardware::maxSocketBufferSize() { return getSysInfo(1); }

double UIDeviceHardware::usedMemory()
{
    // The largest qint64 has no exact double and rounds up to 2^63. As a failure mark it cannot be
    // mistaken for a real size in MB, but code that adds or prints the result must expect it.
    constexpr double kNotFound = double(std::numeric_limits<qint64>::max());
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return kNotFound;
    // The line holds page counts separated by blanks; the second one is the resident set.
    const QList<QByteArray> fields = statm.readLine().simplified().split(' ');
    bool ok = false;
    // value(1) gives an empty array when the field is absent, which fails the conversion and
    // leaves ok false instead of reading past the list.
    const quint64 residentPages = fields.value(1).toULongLong(&ok);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!ok || pageSize <= 0)
        return kNotFound;
    // Bytes to MB: 25600 pages of 4096 bytes are 104857600 bytes, which is 100.0.
    return double(residentPages * quint64(pageSize)) / 1024.0 / 1024.0;
}

qint64 UIDeviceHardware::totalDiskSpace()
{
    // The word struct is needed because a function has the same name.
    struct statvfs info {};
    if (statvfs(QFile::encodeName(platform::Paths::documentsFolder()).constData(), &info) != 0)
        return 0;
    // f_blocks is counted in units of f_frsize, not of f_bsize. Widening both factors first keeps
    // the product in 64 bits.
    return qint64(info.f_frsize) * qint64(info.f_blocks);
}

qint64 UIDeviceHardware::freeDiskSpace()
{
    struct statvfs info {};
    if (statvfs(QFile::encodeName(platform::Paths::root()).constData(), &info) != 0)
        return 0;
    // f_bavail leaves out the blocks reserved for the superuser, so this is what an ordinary
    // program can still write.
    return qint64(info.f_frsize) * qint64(info.f_bavail);
}

QString UIDeviceHardware::totalDiskSpaceToString() { return formatDiskSpace(totalDiskSpace()); }
QString UIDeviceHardware::freeDiskSpaceToString() { return formatDiskSpace(freeDiskSpace()); }

QString UIDeviceHardware::formatDiskSpace(qint64 bytes)
{
    const qint64 megabytes = bytes >> 20;
    // Exactly 1024 MB still prints as "1024MB"; 1536 MB prints as "1.5GB". The shift above has
    // already dropped the part below one MB.
    if (megabytes > 1024)
        return QString::asprintf("%.1fGB", double(megabytes) / 1024.0);
    return QString::asprintf("%lldMB", static_cast<long long>(megabytes));
}

// Maps the machine name to a code by the first test that fits, so the order matters: the bare
// family prefixes must stay below the model tests, or they would catch the known models too.
// "iPhone5,2" gives IPHONE_5, while "iPhone7,2" passes the exact test for "iPhone7,1" and ends as
// IPHONE_UNKNOWN.
int UIDeviceHardware::platformType()
{
    const QString machine = platform();
    auto is = [&machine](const char* name) { return machine == QLatin1String(name); };
    auto starts = [&machine](const char* prefix) { return machine.startsWith(QLatin1String(prefix)); };

    if (is("iFPGA")) return IFPGA;
    if (is("iPhone1,1")) return IPHONE_1G;
    if (is("iPhone1,2")) return IPHONE_3G;
    if (starts("iPhone2")) return IPHONE_3GS;
    if (starts("iPhone3")) return IPHONE_4;
    if (starts("iPhone4")) return IPHONE_4S;
    if (starts("iPhone5")) return IPHONE_5;
    if (starts("iPhone6")) return IPHONE_6;
    if (is("iPhone7,1")) return IPHONE_6_PLUS;
    if (starts("iPod1")) return IPOD_1G;
    if (starts("iPod2")) return IPOD_2G;
    if (starts("iPod3")) return IPOD_3G;
    if (starts("iPod4")) return IPOD_4G;
    if (starts("iPod5")) return IPOD_5G;
    if (starts("iPad1")) return IPAD_1G;
    if (starts("iPad2")) return IPAD_2G;
    if (starts("iPad3")) return IPAD_3G;
    if (starts("iPad4")) return IPAD_4G;
    if (starts("AppleTV2")) return APPLETV_2G;
    if (starts("AppleTV3")) return APPLETV_3G;
    if (starts("iPhone")) return IPHONE_UNKNOWN;
    if (starts("iPod")) return IPOD_UNKNOWN;
    if (starts("iPad")) return IPAD_UNKNOWN;
    if (starts("AppleTV")) return APPLETV_UNKNOWN;
    // Processor names such as "i386" or "x86_64" mean a simulator, and the profile's screen height
    // then picks between the two codes.
    if (machine.endsWith(QLatin1String("86")) || is("x86_64"))
        return platform::DeviceProfile::current().screenSize.height() == 480 ? IPHONE_4_SIMULATOR : IPHONE_5_SIMULATOR;
    return UNKNOWN;
}

QString UIDeviceHardware::platformString()
{
    static constexpr Model kModels[] = {
        {IFPGA, "iFPGA"},
        {IPHONE_1G, "iPhone 1G"},
        {IPHONE_3G, "iPhone 3G"},
        {IPHONE_3GS, "iPhone 3GS"},
        {IPHONE_4, "iPhone 4"},
        {IPHONE_4S, "iPhone 4S"},
        {IPHONE_5, "iPhone 5"},
        {IPOD_1G, "iPod touch 1G"},
        {IPOD_2G, "iPod touch 2G"},
        {IPOD_3G, "iPod touch 3G"},
        {IPOD_4G, "iPod touch 4G"},
        {IPAD_1G, "iPad 1G"},
        {IPAD_2G, "iPad 2G"},
        {IPAD_3G, "iPad 3G"},
        {IPAD_4G, "iPad 4G"},
        {APPLETV_2G, "Apple TV 2G"},
        {APPLETV_3G, "Apple TV 3G"},
        {IPHONE_UNKNOWN, "Unknown iPhone"},
        {IPOD_UNKNOWN, "Unknown iPod"},
        {IPAD_UNKNOWN, "Unknown iPad"},
        {APPLETV_UNKNOWN, "Unknown Apple TV"},
        {IPHONE_4_SIMULATOR, "iPhone4 Simulator"},
        {IPHONE_5_SIMULATOR, "iPhone5 Simulator"},
    };
    const int code = platformType();
    // Codes without a row, such as UNKNOWN or IPHONE_6, leave the loop and take the general text
    // below.
    for (const Model& model : kModels) {
        if (model.code == code)
            return QString::fromLatin1(model.name);
    }
    return QStringLiteral("Unknown iOS device");
}

bool UIDeviceHardware::hasRetinaDisplay()
{
    return platform::DeviceProfile::current().scale == 2.0;
}

int UIDeviceHardware::deviceFamily()
{
    const QString machine = platform();
    if (machine.startsWith(QLatin1String("iPhone")))
        return FamilyiPhone;
    if (machine.startsWith(QLatin1String("iPod")))
        return FamilyiPod;
    if (machine.startsWith(QLatin1String("iPad")))
        return FamilyiPad;
    if (machine.startsWith(QLatin1String("AppleTV")))
        return FamilyAppleTV;
    return FamilyUnknown;
}

QString UIDeviceHardware::macaddress()
{
    // This machine has no fixed interface name: the first real one stands in.
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        // Upper case first, since the pattern below accepts only upper-case digits.
        const QString address = interface.hardwareAddress().toUpper();
        static const QRegularExpression sixBytes(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$"));
        // The pattern drops interfaces with an empty address or one of another length; an all-zero
        // address has the right form and needs its own test.
        if (!sixBytes.match(address).hasMatch() || address == QLatin1String("00:00:00:00:00:00"))
            continue;
        return address;
    }
    // Null rather than merely empty: uniqueDeviceIdentifier() tests isNull() to see that no
    // address was found.
    return QString();
}

QString UIDeviceHardware::macAddress()
{
    return macaddress();
}

QString UIDeviceHardware::deviceUUID()
{
    // Id128 leaves out braces and dashes but writes lower-case digits, hence the upper-casing.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QString UIDeviceHardware::uniqueDeviceIdentifier()
{
    const QString mac = macaddress();
    // Without this the hash would cover the bundle identifier alone and be equal on different
    // devices that have no address.
    if (mac.isNull())
        return QString();
    return KPUtility::md5Hash(mac + platform::Bundle::identifier());
}

QString UIDeviceHardware::uniqueGlobalDeviceIdentifier()
{
    return KPUtility::md5Hash(macaddress());
}
