#pragma once
// The store service: VIP and coin offers and the hotline, a package bought through
// the platform store, a film exchanged for coins, what a film costs, bought films,
// prepaid cards, and the user's rights. Callers never see JSON: each operation ends
// in one success block with a record or one failure block with a ready-to-show
// message (never both, never twice).
//
// Paid receipts are never lost. The prepay order is archived before the payment
// starts, and the receipt joins it the moment the platform reports the payment,
// before anything else happens to it; from there receipts() (KPReceiptManager.h)
// delivers it, and sends it again until the service has answered it for good.
// An order whose payment ended without a receipt (refused, declined after a deferral,
// or never started by a run that died) is removed: when the platform reports its
// failure, or at the next start when the platform holds no transaction of it.
//
// Requests asked for by a screen or controller belong to it: they end (reporting
// nothing) when it goes or calls cancelNetworkRequest(itself). Purchases, film
// exchanges and receipt posts belong to the service and outlive the screen that
// started them, and so does what follows them: every purchase the service credited
// (also one delivered later, or sent again) and every film exchanged is followed,
// here, by one reload of the rights from the store that sold it; the caller's
// success comes once that reload has ended, then rightsReloaded tells who listens.
// After a review-stage package the device's store passport is bound to the signed-in
// account, or kept in the keychain. One purchase runs at a time, here or on the
// review-stage store.
//
// A film exchange or a card redemption whose answer is lost (the connection dropped,
// the time ran out, the reply cannot be read) may have been carried out: the rights
// (and, for a film, the bought films) are reloaded, and what they show decides the
// answer: success when the film is bought or the card's rights grew (their growth is
// the card's rights then), else the failure's own text, or kUnknownOutcomeText when
// they cannot be reloaded.
//
// One instance per process (a service); main thread.

#include "purchase/KPStoreReplyModels.h"
#include "purchase/KPStoreRequestModels.h"
#include "ui/KPViewController.h"

#include "platform/store/PaymentTransaction.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KPAFDataSource;
class KPInAppPurchaseWrapper;
class KPReceiptManager;
struct KPPrivileges;
struct KPUserInfo;

class KPPurchaseManager final : public QObject {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const QString& message)>;
    using CodeFailureBlock = std::function<void(int code, const QString& message)>;
    using ListBlock = std::function<void(const KPVIPListPurchaseReturnModel&)>;
    using ContactBlock = std::function<void(const KPContactInfoModel&)>;
    using CommoditiesBlock = std::function<void(const KPVideoCommoditiesReturnModel&)>;
    using PurchasedBlock = std::function<void(const KPPurchasedReturnModel&)>;
    using CardBlock = std::function<void(const KPActivateCardReturnModel&)>;

    KPPurchaseManager();
    ~KPPurchaseManager() override;

    static KPPurchaseManager& shareInstance();

    // Observes the platform store (once per launch, at start-up), after clearing the
    // receipt folder of what can never be delivered (KPReceiptManager::sweep).
    void startTransactionObserver();
    void removeTransactionObserver();
    // Ends every request owner started here; their blocks are not called.
    void cancelNetworkRequest(QObject* owner);
    // Sends the archived receipts again each time the network is reported reachable.
    void registerNetWorkHandler();

    // Offer lists ("commodities?privilege_id=3|4") and a privilege's hotline, with the
    // loading overlay of vc meanwhile. Owned by vc.
    void requestVIPListWithWithVC(KPViewController* vc, ListBlock success, FailureBlock failure);
    void requestCoinListWithWithVC(KPViewController* vc, ListBlock success, FailureBlock failure);
    void requestContactInfoWithWithVC(KPViewController* vc, const QString& privilege_id, ContactBlock success,
                                      FailureBlock failure);

    // A VIP or coin package through the platform store: prepay order, payment,
    // receipt delivery, the rights reloaded, with the lock overlay's texts on vc
    // while it is there. Its end is told on vc with a tip ("支付成功授权成功", or the
    // failure's message), so the caller does not tell it again. A second purchase
    // while one runs is refused, told the same way. A deferred payment ends in failure
    // with a text saying it awaits approval; it is delivered once approved.
    void requestVIPPurchaseWithVC(KPViewController* vc, const KPPrePayRequestModel& model, SuccessBlock success,
                                  FailureBlock failure);
    // Posts one archived receipt (review-stage ones to the review-stage endpoint).
    // success: credited; failure: any other answer, the message ready to show.
    void validateReceipt(const KPReceiptRequestModel& model, SuccessBlock success, FailureBlock failure);

    // A film exchanged for coins (pay method "f_coin"), with the lock overlay
    // "正在购买..." on vc until the rights are reloaded. Owned by the service. aid, the
    // film's album, tells after a lost answer whether the film was bought.
    void requestMoviePurchaseWithVC(KPViewController* vc, const KPPrePayRequestModel& model, SuccessBlock success,
                                    FailureBlock failure, const QString& aid = {});
    // What a film can be bought for; failure(status, "statusText"), or (-1, error text)
    // for a transport failure or data that cannot be read as offers. Owned by owner.
    void requestViedoCommoditiesWithVC(QObject* owner, const KPVideoCommoditiesReqModel& model,
                                       CommoditiesBlock success, CodeFailureBlock failure);
    // A page of bought films; failure(-1, "statusText") or (the transport error's
    // code, error text). Owned by owner.
    void requestPurchasedListWithVC(QObject* owner, const KPPurchasedReqModel& model, PurchasedBlock success,
                                    CodeFailureBlock failure);
    // A prepaid card redeemed. Owned by owner (and so is the reload after a lost answer).
    void activateCardWithWithVC(QObject* owner, const KPActivateCardModel& model, CardBlock success,
                                FailureBlock failure);

    // The receipt archive (KPReceiptManager::save and remove).
    bool saveReceiptModel(const KPReceiptRequestModel& model);
    void deleteReceiptModel(const KPReceiptRequestModel& model);
    // The paid receipts: their archive, delivery and sending again.
    [[nodiscard]] KPReceiptManager& receipts() const { return *m_receipts; }

    // Reloads the signed-in user's rights and saves them with the user record. Owned
    // by owner when one is given.
    void refreshPrivilegesSuccessBlock(SuccessBlock success, FailureBlock failure, QObject* owner = nullptr);
    // After a card was redeemed: reloads the signed-in user's rights; done hears
    // whether they are in the session now. When the reload fails it is tried again
    // after each of kRefreshRetryDelays (seconds), while the same user is signed in.
    // Not owned by a screen: done must guard its own receiver.
    void refreshPrivilegesAfterRedemption(std::function<void(bool refreshed)> done);
    static constexpr double kRefreshRetryDelays[] = {30, 120, 600};

    // Whether a purchase (here or on the review-stage store) is under way.
    [[nodiscard]] bool isPurchasing() const { return m_purchase.has_value(); }
    // The screen of the last purchase, while it exists.
    [[nodiscard]] KPViewController* userViewController() const { return m_userViewController; }

    // The package purchase of both stores (the review-stage store passes sandbox).
    void purchasePackage(KPViewController* vc, const KPPrePayRequestModel& model, bool sandbox, SuccessBlock success,
                         FailureBlock failure);

    // Texts of the purchase.
    static const QString kPurchaseBusyText;
    static const QString kDeferredText;
    // An exchange or card whose answer was lost, when the rights cannot tell.
    static const QString kUnknownOutcomeText;

signals:
    // A lock-overlay text of the running purchase ("" when it is hidden).
    void purchaseProgress(const QString& text);
    // The signed-in user's rights were reloaded (refreshPrivilegesSuccessBlock).
    void privilegesRefreshed();
    // The rights were reloaded after a purchase, a film exchange or a delivery
    // (refreshed), or could not be (message ready to show, empty when nobody is signed
    // in). Once for each, after the caller's success.
    void rightsReloaded(bool refreshed, const QString& message);

private:
    struct Purchase {
        QPointer<KPViewController> screen;
        KPPrePayRequestModel model;
        bool sandbox = false;
        QString order_sn;
        SuccessBlock success;
        FailureBlock failure;
    };
    // What the rights and bought films show after an exchange whose answer was lost.
    enum class Outcome { Done, NotDone, Unknown };

    friend class KPPurchaseManager_SandBox;

    // A film exchanged for coins at either store's address (the lock overlay on vc
    // meanwhile), then the rights of that store reloaded (sandboxPassport's on the
    // review-stage store).
    void exchangeFilm(KPViewController* vc, const QString& url, bool sandbox, const QString& sandboxPassport,
                      SuccessBlock success, FailureBlock failure, const QString& aid = {});
    // After an exchange whose answer was lost: the rights reloaded, then the bought films
    // (of passport on the review-stage store) looked through for aid.
    void confirmExchange(bool sandbox, const QString& sandboxPassport, const QString& aid,
                         std::function<void(Outcome)> done);
    void findBoughtFilm(bool sandbox, const QString& passport, const QString& aid, const QString& cursor, int pagesLeft,
                        std::function<void(Outcome)> done);
    // After a card whose answer was lost: the rights reloaded and compared with before.
    void confirmCard(QObject* owner, const QList<KPPrivileges>& before, qint64 sentAtMs, const QString& notDoneText,
                     CardBlock success, FailureBlock failure);
    // What follows every credited purchase and exchanged film: the rights reloaded from
    // the store that sold it; then done, then rightsReloaded.
    void reloadRights(bool sandbox, const QString& sandboxPassport, std::function<void()> done);
    // The requests both stores make alike, each on its store's client and at its
    // store's address: a film's offers, a page of bought films.
    static void requestCommodities(KPAFDataSource* client, const QString& url, CommoditiesBlock success,
                                   CodeFailureBlock failure);
    static void requestPurchased(KPAFDataSource* client, const QString& url, PurchasedBlock success,
                                 CodeFailureBlock failure);

    [[nodiscard]] KPAFDataSource* clientFor(QObject* owner);
    void requestList(KPViewController* vc, const QString& url, ListBlock success, FailureBlock failure);
    // A GET under vc's loading view: onData gets the data of a status 200; anything
    // else goes to failure with its text.
    void requestWithLoading(KPViewController* vc, const QString& url,
                            std::function<void(const QJsonObject& data)> onData, FailureBlock failure);
    void showLock(const QString& text);
    void endPurchase(bool succeeded, const QString& message);
    void onPrepaid(const QString& order_sn);
    void onPaid(const QString& receipt, const platform::PaymentTransaction& transaction);
    void onUnclaimed(const QString& receipt, const platform::PaymentTransaction& transaction);
    // Removes the archived order when it holds no receipt and is not the running one.
    void dropUnpaidOrder(const QString& order_sn);
    // After a review-stage package: the device's store passport bound to the signed-in
    // account, or kept in the keychain for a later log-in.
    static void keepDevicePassport();

    KPInAppPurchaseWrapper& m_wrapper;
    QPointer<KPViewController> m_userViewController;
    std::optional<Purchase> m_purchase;
    std::unique_ptr<KPReceiptManager> m_receipts;
};
