#pragma once
// The review-stage store service: while the service reports that this version is in
// store review, the store talks to the "sandbox" endpoints for a store passport that
// belongs to the device. It holds that passport's rights in memory
// (privileges_sandbox), which KPUser reads for its rights queries meanwhile; the
// passport itself is kept in the keychain and in the user record. One instance per
// process (a service); main thread.

#include "service/KPPrivileges.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class KPAFDataSource;

class KPPurchaseManager_SandBox final : public QObject {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const QString& message)>;

    // Keychain item of the device's review-stage store passport: this service, and
    // the account "passport" followed by the build number.
    static constexpr char kStorePassportService[] = "com.varn.video.sandbox";
    // User-defaults flags set when a review-stage restore or purchase happened.
    static constexpr char kIsRestoredKey[] = "isRestored";
    static constexpr char kIsPurchasedKey[] = "ispurchased";

    KPPurchaseManager_SandBox();
    ~KPPurchaseManager_SandBox() override;

    static KPPurchaseManager_SandBox& shareInstance();

    // The rights of the device's store passport; empty until a refresh fills it.
    [[nodiscard]] const QList<KPPrivileges>& privileges_sandbox() const { return m_privileges; }
    void setPrivileges_sandbox(const QList<KPPrivileges>& privileges);

    // Reloads privileges_sandbox for the passport. A non-empty passport first becomes
    // the record's passport_sandbox, and the session is saved. Status 200 replaces the
    // list with "data"."privileges" and calls success; another status calls failure
    // with "statusText"; a transport failure with the error's text.
    void refreshPrivileges_SandBoxPassport(const QString& passport, SuccessBlock success, FailureBlock failure,
                                           bool isRestore);

    // The keychain's store passport ("" when there is none or it cannot be read).
    [[nodiscard]] static QString storePassport();
    static bool setStorePassport(const QString& passport);
    static bool deleteStorePassport();
    [[nodiscard]] static QString storePassportAccount();

    [[nodiscard]] static bool isRestored();
    static void setIsRestored(bool on);
    [[nodiscard]] static bool isPurchased();
    static void setIsPurchased(bool on);

signals:
    void privilegesChanged();

private:
    QList<KPPrivileges> m_privileges;
};
