#pragma once
// The review-stage store service: while the service reports that this version is in
// store review, the store talks to the "sandbox" endpoints for a store passport that
// belongs to the device. It holds that passport's rights in memory
// (privileges_sandbox), which KPUser reads for its rights queries meanwhile; the
// passport itself is kept in the keychain and in the user record. A package bought
// here goes through the same purchase and receipt archive as the normal store
// (KPPurchaseManager), so its receipt is kept and sent again until the service has
// answered it for good. Requests asked for by a screen or controller belong to it,
// as on the normal store. One instance per process (a service); main thread.

#include "purchase/KPStoreReplyModels.h"
#include "purchase/KPStoreRequestModels.h"
#include "service/KPPrivileges.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class KPAFDataSource;
class KPViewController;

class KPPurchaseManager_SandBox final : public QObject {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const QString& message)>;
    using CodeFailureBlock = std::function<void(int code, const QString& message)>;
    using RightsBlock = std::function<void(const QList<KPPrivileges>& privileges)>;

    // Keychain item of the device's review-stage store passport: this service, and
    // the account "passport" followed by the build number.
    static constexpr char kStorePassportService[] = "com.varn.video.sandbox";

    KPPurchaseManager_SandBox();
    ~KPPurchaseManager_SandBox() override;

    static KPPurchaseManager_SandBox& shareInstance();

    // Ends every request owner started here; their blocks are not called.
    void cancelNetworkRequest(QObject* owner);

    // A VIP or coin package bought for the review-stage passport (see
    // KPPurchaseManager::requestVIPPurchaseWithVC). Credited with a passport, that
    // passport becomes the record's passport_sandbox and "ispurchased" is set.
    void requestVIPPurchase_SandBox(KPViewController* vc, const KPPrePayRequestModel& model, SuccessBlock success,
                                    FailureBlock failure);
    // Archives and posts one receipt to "sandbox/order/receipt" for the current
    // review-stage passport.
    void validateReceipt(const QString& receipt, const QString& orderSN, const QString& commodity_id,
                         SuccessBlock success, FailureBlock failure);
    // "film/sandbox/commodities?": failure(status, "statusText"), or (-1, error text)
    // for a transport failure or unreadable offers.
    void requestViedoCommodities_SandBox(QObject* owner, const KPVideoCommoditiesReqModel& model,
                                         std::function<void(const KPVideoCommoditiesReturnModel&)> success,
                                         CodeFailureBlock failure);
    // A film exchanged for coins on "sandbox/order/prepay?", with the lock overlay
    // "正在购买..." on vc; then the rights of model's passport reloaded. Owned by the
    // store service (see KPPurchaseManager::requestMoviePurchaseWithVC, also for aid).
    void requestMoviePurchase_SandBox(KPViewController* vc, const KPPrePayRequestModel& model, SuccessBlock success,
                                      FailureBlock failure, const QString& aid = {});
    // "film/sandbox/my?": failure(-1, "statusText") or (the transport error's code, text).
    void requestPurchasedList_SandBox(QObject* owner, const KPPurchasedReqModel& model,
                                      std::function<void(const KPPurchasedReturnModel&)> success,
                                      CodeFailureBlock failure);

    // The rights of the device's store passport; empty until a refresh fills it.
    [[nodiscard]] const QList<KPPrivileges>& privileges_sandbox() const { return m_privileges; }
    void setPrivileges_sandbox(const QList<KPPrivileges>& privileges);

    // Reloads privileges_sandbox for the passport. A non-empty passport first becomes
    // the record's passport_sandbox, and the session is saved. Status 200 replaces the
    // list with "data"."privileges" and calls success; another status calls failure
    // with "statusText"; a transport failure with the error's text.
    void refreshPrivileges_SandBoxPassport(const QString& passport, SuccessBlock success, FailureBlock failure,
                                           bool isRestore, QObject* owner = nullptr);

    // Binds the device's store passport (the record's, else the keychain's) to the
    // signed-in account; success removes the keychain item.
    void requestBindPassport_SandBox(QObject* owner, SuccessBlock success, FailureBlock failure);
    // The passport's membership into privileges_sandbox: a VIP right of the reply
    // replaces the one held (a reply without one leaves it).
    void restorePurchaseWithPassport(const QString& passport, SuccessBlock success, FailureBlock failure,
                                     QObject* owner = nullptr);
    // The passport's rights as received, privileges_sandbox untouched; with a VIP
    // right and a passport in the reply, that passport becomes passport_sandbox.
    void restorePurchaseWithPassportWithoutOverrideLocal(const QString& passport, RightsBlock success,
                                                         FailureBlock failure, QObject* owner = nullptr);
    // Forgets the device passport's rights and the record's passport_sandbox (saved).
    void clearPrivileges();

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
    [[nodiscard]] KPAFDataSource* clientFor(QObject* owner);
    void requestRights(const QString& passport, bool isRestore, QObject* owner,
                       std::function<void(const QJsonObject& data)> success, FailureBlock failure);

    QList<KPPrivileges> m_privileges;
};
