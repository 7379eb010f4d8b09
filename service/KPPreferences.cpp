/*
 * Reads a preference from the standard user defaults, testing for the key first because a stored
 * value must win over the fallback: kFirstFollow stored as false reads false, but reads true while
 * missing.
 */
#include "service/KPPreferences.h"

#include "platform/foundation/UserDefaults.h"

namespace KPPreferences {

bool boolValue(const KPPreference<bool>& preference)
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString key = preference.key();
    return defaults.contains(key) ? defaults.boolForKey(key) : preference.fallback;
}

QString textValue(const KPPreference<const char*>& preference)
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const QString key = preference.key();
    return defaults.contains(key) ? defaults.stringForKey(key) : QString::fromUtf8(preference.fallback);
}

}  // namespace KPPreferences
