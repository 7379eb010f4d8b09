#pragma once
// The user's preferences in the user defaults (ask before playing over a cellular
// connection, push messages, the one-time first-follow hint) and the soft-update
// check, which offers a newer published version with an alert leading to the
// application's store page. Class operations only; main thread.

#include <QJsonValue>
#include <QString>

class QUrl;

class KPAppSetting final {
public:
    KPAppSetting() = delete;

    [[nodiscard]] static bool isOpen3G();
    static void setOpen3G(bool on);
    // NO stores "0" always; YES stores "1" only when the preference has no value.
    static void defaultIsOpen3G(bool on);
    [[nodiscard]] static bool isOpenPush();
    static void setOpenPush(bool on);
    // YES only the first time it is asked on the device; marks the hint as given.
    [[nodiscard]] static bool isFirstFollow();
    static void setFirstFollow(bool on);

    // Asks the catalogue for the newest version; offers it when it is newer than the
    // running one and not ignored. A failure shows nothing.
    static void checkSoftUpdate();
    // The update alert: type 1 offers only the update, type 2 also cancel and
    // ignore; any other type shows nothing.
    static void checkType(qint64 updateType, const QString& description);
    // Whether newVersion is newer than the running version, comparing the
    // dot-separated numbers one by one (a missing number counts as 0).
    [[nodiscard]] static bool isNewVersion();
    [[nodiscard]] static bool isNewerVersion(const QString& candidate, const QString& running);
    [[nodiscard]] static bool isIgnoreVersion();
    [[nodiscard]] static QString newVersion();
    // Stores the value unless it is null or empty.
    static void setNewVersion(const QJsonValue& version);
    [[nodiscard]] static QString ignoreVersion();
    static void recordIgnoreVersion();
    // Opens the application's page of the store's web site in the desktop's browser;
    // where nothing can open it, an alert says so and gives the address (kNoBrowserText),
    // and the answer is NO.
    static bool openAppStore();
    // Opens url in the desktop's browser, as openAppStore does its page, the alert told
    // where nothing can open it; the answer is whether it opened.
    static bool openInBrowser(const QUrl& url);
    static constexpr char kNoBrowserText[] = "此设备没有可以打开网页的浏览器";
    [[nodiscard]] static QString appStoreURL();
};
