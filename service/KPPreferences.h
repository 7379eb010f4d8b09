#pragma once
// Every key the client keeps in the user defaults (platform::UserDefaults), with what
// the client takes while the key is missing: the one place a preference is named, so
// two floors can never spell one key two ways. The names are stored on the device:
// never rename one. Constants and plain reads; main thread, as the defaults are.

#include <QString>

template <typename T>
struct KPPreference {
    const char* name;
    // What a missing key reads as.
    T fallback;

    [[nodiscard]] QString key() const { return QString::fromLatin1(name); }
};

namespace KPPreferences {

// The start. Set at the first launch ever: firstLaunch stays true for that one run.
inline constexpr KPPreference<bool> kEverLaunched{"everLaunched", false};
inline constexpr KPPreference<bool> kFirstLaunch{"firstLaunch", false};
// The review-stage store: a restore, a purchase happened on this device.
inline constexpr KPPreference<bool> kIsRestored{"isRestored", false};
inline constexpr KPPreference<bool> kIsPurchased{"ispurchased", false};

// The session. The passport whose session was last stored whole; "" when it was
// saved signed out. A missing key (preferences lost) makes the start look for the
// stored session instead.
inline constexpr KPPreference<const char*> kLastUserId{"lastUserId", ""};
// A plain copy of the device identifier: no secret (every request carries it), it
// keeps the identifier when the keychain cannot tell it.
inline constexpr KPPreference<const char*> kDeviceUUIDCopy{"deviceUUID", ""};
// The identifier generated for the cache folders (upper-case, with dashes).
inline constexpr KPPreference<const char*> kDeviceId{"deviceId", ""};
// The push token registered with the service, and the one the desktop's simulated
// push service handed this installation (hexadecimal).
inline constexpr KPPreference<const char*> kDeviceToken{"device_token", ""};
inline constexpr KPPreference<const char*> kPushDeviceToken{"platform.pushDeviceToken", ""};

// The settings page: "1" on, "0" off. Loading over a cellular link is switched on at
// the first start that allows it.
inline constexpr KPPreference<const char*> kNetwork{"APP_PREFERENCE_NETWORK", "0"};
inline constexpr KPPreference<const char*> kPushAccess{"APP_PREFERENCE_PUSH_ACCESS", "0"};
// Present once the first follow was told about; missing, the next follow is the first.
inline constexpr KPPreference<bool> kFirstFollow{"APP_FIRST_FOLLOW", true};
// The newest version the service offers, and the one the user chose to skip.
inline constexpr KPPreference<const char*> kNewVersion{"kAppNewVersion", ""};
inline constexpr KPPreference<const char*> kIgnoreVersion{"kAppIgnoreVersion", ""};

// The pull-to-refresh header's "last refreshed" line.
inline constexpr KPPreference<const char*> kLastRefresh{"LumoRefreshTableView_LastRefresh", ""};

// The stored value, or the fallback while the key is missing.
[[nodiscard]] bool boolValue(const KPPreference<bool>& preference);
[[nodiscard]] QString textValue(const KPPreference<const char*>& preference);

}  // namespace KPPreferences
