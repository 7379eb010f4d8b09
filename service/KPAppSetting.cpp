/*
 * Keeps a few user switches and version marks in the user defaults and runs the check for a newer
 * published version. Writes go through store(), which synchronizes at once. The check stores the
 * replied version first, then isNewVersion() and isIgnoreVersion() read it back, so the stored
 * value, not the reply itself, decides whether checkType() puts up an alert. The alert's buttons
 * lead on to openAppStore() or recordIgnoreVersion().
 */
#include "service/KPAppSetting.h"

#include "service/KPAFDataSource.h"
#include "service/KPConfig.h"
#include "service/KPJson.h"
#include "service/KPPreferences.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUtility.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/ui/overlays/AlertView.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace {

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

// Just the exact text "1" counts as on; another stored text, such as "true" or "01", reads as off,
// so writers must keep to "1" and "0".
bool readsOn(const KPPreference<const char*>& preference)
{
    return KPPreferences::textValue(preference) == QLatin1String("1");
}

void store(const QString& key, const QVariant& value)
{
    defaults().setValue(key, value);
    defaults().synchronize();
}

// Owns the version request so that it dies with the process's services.
class SoftUpdateRequests final : public QObject {
public:
    KPAFDataSource* transient() { return KPAFDataSource::transient(this); }
};

}  // namespace

bool KPAppSetting::isOpen3G()
{
    return readsOn(KPPreferences::kNetwork);
}

void KPAppSetting::setOpen3G(bool on)
{
    store(KPPreferences::kNetwork.key(), on ? QStringLiteral("1") : QStringLiteral("0"));
}

void KPAppSetting::defaultIsOpen3G(bool on)
{
    if (!on)
        store(KPPreferences::kNetwork.key(), QStringLiteral("0"));
    else if (!defaults().contains(KPPreferences::kNetwork.key()))
        store(KPPreferences::kNetwork.key(), QStringLiteral("1"));
}

bool KPAppSetting::isOpenPush()
{
    return readsOn(KPPreferences::kPushAccess);
}

void KPAppSetting::setOpenPush(bool on)
{
    store(KPPreferences::kPushAccess.key(), on ? QStringLiteral("1") : QStringLiteral("0"));
}

bool KPAppSetting::isFirstFollow()
{
    // The presence of the key is what counts, not its value: after setFirstFollow(false) this also
    // answers false.
    if (defaults().contains(KPPreferences::kFirstFollow.key()))
        return false;
    setFirstFollow(true);
    return true;
}

void KPAppSetting::setFirstFollow(bool on)
{
    // Stored as a bool, unlike the "1" and "0" texts of the other switches, so readsOn() is not
    // meant for this key.
    store(KPPreferences::kFirstFollow.key(), on);
}

void KPAppSetting::checkSoftUpdate()
{
    KPAFDataSource* client = platform::Services::get<SoftUpdateRequests>().transient();
    client->GET(
        KPProxyProtocol::softVersion(),
        [](platform::RequestOperation*, const QJsonValue& reply) {
            // A reply with a failure status ends here and leaves the version stored earlier as it
            // was.
            if (!KPAFDataSource::statusIsNormal(reply))
                return;
            const QJsonObject data = KPJson::object(reply.toObject(), QLatin1StringView("data"));
            // Must come before the test below, which reads the version back from the defaults.
            // When the reply has no usable version the earlier one stays stored, and the test then
            // judges that one.
            setNewVersion(data.value(QLatin1String("version")));
            if (isNewVersion() && !isIgnoreVersion())
                checkType(KPJson::integer(data, QLatin1StringView("update_type")),
                          KPJson::text(data, QLatin1StringView("description")));
        },
        {});
}

void KPAppSetting::checkType(qint64 updateType, const QString& description)
{
    if (updateType != 1 && updateType != 2)
        return;
    auto* alert = new platform::AlertView(QStringLiteral("发现新版本"), description);
    // Type 1 makes the update itself the cancel button, so this alert has no button that declines;
    // type 2 has a plain cancel that records nothing, and the same version is offered again at the
    // next check.
    if (updateType == 1) {
        alert->setCancelButton(QStringLiteral("立即更新"), [] { openAppStore(); });
    } else {
        alert->setCancelButton(QStringLiteral("取消"));
        alert->addButton(QStringLiteral("立即更新"), [] { openAppStore(); });
        alert->addButton(QStringLiteral("忽略此版本"), [] { recordIgnoreVersion(); });
    }
    alert->show();
    // Without a window to show in, nobody would ever close (and free) it.
    if (!alert->isVisible())
        delete alert;
}

// Lets the first differing number decide and compares as numbers, not text: "2.10" is newer than
// "2.9" because 10 > 9, while "3.0" against "3" finds no difference and gives false.
bool KPAppSetting::isNewerVersion(const QString& candidate, const QString& running)
{
    const QStringList a = candidate.split(QLatin1Char('.'));
    const QStringList b = running.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const qint64 x = i < a.size() ? KPJson::integerValue(a[i]) : 0;
        const qint64 y = i < b.size() ? KPJson::integerValue(b[i]) : 0;
        if (x != y)
            return x > y;
    }
    return false;
}

bool KPAppSetting::isNewVersion()
{
    return isNewerVersion(newVersion(), platform::Bundle::shortVersion());
}

bool KPAppSetting::isIgnoreVersion()
{
    // Compares the texts exactly, without the padding of isNewerVersion(): ignoring "3.0" does not
    // cover "3.0.0", and a later version is offered again.
    return newVersion() == ignoreVersion();
}

QString KPAppSetting::newVersion()
{
    return KPPreferences::textValue(KPPreferences::kNewVersion);
}

void KPAppSetting::setNewVersion(const QJsonValue& version)
{
    // Both the raw value and its text form must be non-empty before the stored version is
    // replaced, so a poor reply cannot erase the last known one.
    if (KPUtility::isEmptyString(version))
        return;
    const QString text = KPJson::text(version);
    if (!text.isEmpty())
        store(KPPreferences::kNewVersion.key(), text);
}

QString KPAppSetting::ignoreVersion()
{
    return KPPreferences::textValue(KPPreferences::kIgnoreVersion);
}

void KPAppSetting::recordIgnoreVersion()
{
    // Takes the version stored at the moment the button is pressed, and so relies on
    // checkSoftUpdate() having stored it before the alert came up.
    store(KPPreferences::kIgnoreVersion.key(), newVersion());
}

QString KPAppSetting::appStoreURL()
{
    return QString::fromUtf8(kpconfig::kAppStoreWeb) + QStringLiteral("/app/id") + QString::fromUtf8(kpconfig::kAppStoreId);
}

bool KPAppSetting::openAppStore()
{
    return openInBrowser(QUrl(appStoreURL()));
}

bool KPAppSetting::openInBrowser(const QUrl& url)
{
    if (platform::SystemBrowser::shared().openURL(url))
        return true;
    // As the hotline gives its number: the address, to open elsewhere.
    auto* alert = new platform::AlertView(QStringLiteral("提示信息"),
                                          QString::fromUtf8(kNoBrowserText) + QLatin1Char('\n') + url.toString(),
                                          nullptr, QStringLiteral("确定"));
    alert->show();
    // The same rule as in checkType(): an alert that found no window is freed here, a visible one
    // is left to its closing.
    if (!alert->isVisible())
        delete alert;
    return false;
}
