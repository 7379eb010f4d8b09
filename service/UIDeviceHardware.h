#pragma once
// What the client knows of the device: the model name sent to the service, the family
// code that picks tall pictures, a fresh random identifier, memory and disk facts and
// the network hardware address. The machine name, screen height and scale come from
// platform::DeviceProfile (tests set them); memory, disk and network facts are read
// from this Linux machine. Stateless; any thread.

#include <QString>

class UIDeviceHardware final {
public:
    UIDeviceHardware() = delete;

    // Device family codes of platformType().
    enum PlatformType : int {
        UNKNOWN = 0,
        IPHONE_4_SIMULATOR = 2,  // simulator on a 480-point screen
        IPHONE_5_SIMULATOR = 3,  // simulator on any other screen
        IPHONE_1G = 6,
        IPHONE_3G = 7,
        IPHONE_3GS = 8,
        IPHONE_4 = 9,
        IPHONE_4S = 10,
        IPHONE_5 = 11,
        IPHONE_6 = 12,
        IPHONE_6_PLUS = 13,
        IPOD_1G = 14,
        IPOD_2G = 15,
        IPOD_3G = 16,
        IPOD_4G = 17,
        IPOD_5G = 18,
        IPAD_1G = 19,
        IPAD_2G = 20,
        IPAD_3G = 21,
        IPAD_4G = 22,
        APPLETV_2G = 23,
        APPLETV_3G = 24,
        IPHONE_UNKNOWN = 26,
        IPOD_UNKNOWN = 27,
        IPAD_UNKNOWN = 28,
        APPLETV_UNKNOWN = 29,
        IFPGA = 30,
    };

    // Device families of deviceFamily().
    enum DeviceFamily : int { FamilyiPhone = 0, FamilyiPod = 1, FamilyiPad = 2, FamilyAppleTV = 3, FamilyUnknown = 4 };

    // "hw.machine" and "hw.model" answer the device profile's machine and model
    // names; any other name answers the empty text.
    [[nodiscard]] static QString getSysInfoByName(const char* name);
    [[nodiscard]] static QString platform();
    [[nodiscard]] static QString hwmodel();

    // Hardware values by selector: 3 processors, 5 physical memory bytes, 6 memory
    // bytes available to programs, 7 page size, 15 processor frequency in Hz (0 when
    // the system does not say), 14 bus frequency (0: not known here), 1 largest
    // socket buffer in bytes. 0 for anything else or when the system refuses.
    [[nodiscard]] static quint64 getSysInfo(uint selector);
    [[nodiscard]] static quint64 cpuFrequency();
    [[nodiscard]] static quint64 busFrequency();
    [[nodiscard]] static quint64 cpuCount();
    [[nodiscard]] static quint64 totalMemory();
    [[nodiscard]] static quint64 userMemory();
    [[nodiscard]] static quint64 maxSocketBufferSize();

    // Resident memory of this process in MB; 9223372036854775808.0 when unreadable.
    [[nodiscard]] static double usedMemory();
    // Bytes of the file system holding the documents folder, and free bytes of the
    // one holding the application's home folder; 0 when unreadable.
    [[nodiscard]] static qint64 totalDiskSpace();
    [[nodiscard]] static qint64 freeDiskSpace();
    [[nodiscard]] static QString totalDiskSpaceToString();
    [[nodiscard]] static QString freeDiskSpaceToString();
    // Whole MB (bytes >> 20): above 1024 MB "%.1fGB", else "%ldMB".
    [[nodiscard]] static QString formatDiskSpace(qint64 bytes);

    [[nodiscard]] static int platformType();
    // The model name of platformType(), "Unknown iOS device" for codes without one.
    [[nodiscard]] static QString platformString();
    [[nodiscard]] static bool hasRetinaDisplay();
    [[nodiscard]] static int deviceFamily();

    // The hardware address of the first network interface that is not the loopback
    // and has one, as "%02X:%02X:%02X:%02X:%02X:%02X"; a null text when there is none.
    [[nodiscard]] static QString macaddress();
    [[nodiscard]] static QString macAddress();

    // A new random UUID without dashes: 32 upper-case hexadecimal digits, different
    // at each call.
    [[nodiscard]] static QString deviceUUID();

    // MD5 of the hardware address followed by the bundle identifier, and of the
    // hardware address alone (null when there is no address).
    [[nodiscard]] static QString uniqueDeviceIdentifier();
    [[nodiscard]] static QString uniqueGlobalDeviceIdentifier();
};
