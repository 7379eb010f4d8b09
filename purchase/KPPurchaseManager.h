#pragma once
// The store service: VIP and coin offers and the hotline, a package bought through
// the platform store, a film exchanged for coins, what a film costs, bought films,
// prepaid cards, and the user's rights. Callers never see JSON: each operation ends
// in one success block with a record or one failure block with a ready-to-show
// message (never both, never twice).
//
// Paid receipts are never lost. The prepay order is archived (receipt folder,
// "<order_sn>.plist", written atomically, mode 0600) before the payment starts; the
// receipt joins it the moment the platform reports the payment, before anything
// else happens to it; the platform transaction is finished only once the service
// has answered the receipt for good (credited, or refused for good), and only then
// is the archive deleted. Every other answer keeps both, and the archive is sent
// again whenever the network is reported, one pass at a time, and never while a
// post of the same order is under way; a receipt that could not be delivered is also
// sent again after a pause that grows from kFirstRetryDelay to kLongestRetryDelay.
// The archive holds no token: the session's token is read as each post leaves, so an
// archive waits while its buyer is signed out, and while the session is being
// renewed (KPUser::isRenewingSession). A receipt refused for its session (401) waits
// for the next renewal or sign-in of its buyer, unless the token it went with was
// replaced meanwhile: then it goes again at once. A receipt credited by a later send
// is told to the user with a tip (kConfirmedText).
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

#include "platform/foundation/Clock.h"
#include "platform/store/PaymentTransaction.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KPAFDataSource;
class KPInAppPurchaseWrapper;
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

    // Service answers to a receipt that refuse it for good (so its archive goes):
    // unknown order, invalid receipt, receipt of another order, order of another
    // buyer. 40164 and anything else are worth sending again.
    static constexpr int kOrderUnknown = 40160;
    static constexpr int kReceiptInvalid = 40161;
    static constexpr int kReceiptOfAnotherOrder = 40162;
    static constexpr int kOrderOfAnotherBuyer = 40163;
    static constexpr int kRetryLater = 40164;
    // The service's answer to a post whose session it no longer honours.
    static constexpr int kSessionExpired = 401;
    // Pauses before an undelivered receipt is sent again, in seconds on the process
    // clock: the first, doubled after each failed send up to the longest.
    static constexpr double kFirstRetryDelay = 5;
    static constexpr double kLongestRetryDelay = 300;

    KPPurchaseManager();
    ~KPPurchaseManager() override;

    static KPPurchaseManager& shareInstance();

    // Observes the platform store (once per launch, at start-up), after clearing the
    // receipt folder of what can never be delivered: orders without a receipt whose
    // payment is over (the platform holds no transaction of theirs) and temporary
    // files of writes cut short.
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
    // while it is there. A
    // second purchase while one runs is refused with a tip. A deferred payment ends
    // in failure with a text saying it awaits approval; it is delivered once approved.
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

    // The receipt archive: written atomically with mode 0600, false when the record
    // cannot be archived as it is (KPReceiptRequestModel::isArchivable) or the file
    // could not be written.
    bool saveReceiptModel(const KPReceiptRequestModel& model);
    void deleteReceiptModel(const KPReceiptRequestModel& model);
    // The archived order, if any; a damaged file is set aside and answers nothing.
    [[nodiscard]] std::optional<KPReceiptRequestModel> receiptModel(const QString& order_sn);
    // The archived order numbers, in name order.
    [[nodiscard]] QStringList archivedOrders() const;
    [[nodiscard]] static QString receiptFilePath(const QString& order_sn);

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
    // Whether a re-send pass is under way.
    [[nodiscard]] bool isResending() const { return m_resending; }
    // Whether a paid receipt of the signed-in buyer (in the review stage, of this
    // device) waits for the service to credit it.
    [[nodiscard]] bool isConfirmingPayment();

    // The package purchase of both stores (the review-stage store passes sandbox).
    void purchasePackage(KPViewController* vc, const KPPrePayRequestModel& model, bool sandbox,
                         SuccessBlock success, FailureBlock failure);
    // Starts a re-send pass now (or right after the running one).
    void resendArchivedReceipts();

    // Test seam: called at the steps of a purchase where a process may die:
    // "order-written" and "archive-written" (an archive's bytes are in its temporary
    // file, not yet in place), "paid", "posted" (the service's answer has come, not
    // yet acted on), "accepted" (credited, the payment not yet finished).
    static void setProbe(std::function<void(const char* step)> probe);

    // Texts of the purchase.
    static const QString kPurchaseBusyText;
    static const QString kDeferredText;
    // While a paid receipt waits; once a later send has it credited.
    static const QString kConfirmingText;
    static const QString kConfirmedText;
    // An exchange or card whose answer was lost, when the rights cannot tell.
    static const QString kUnknownOutcomeText;

signals:
    // A lock-overlay text of the running purchase ("" when it is hidden).
    void purchaseProgress(const QString& text);
    // A receipt was credited by the service (also one sent again).
    void receiptDelivered(const QString& order_sn);
    // The signed-in user's rights were reloaded (refreshPrivilegesSuccessBlock).
    void privilegesRefreshed();
    // isConfirmingPayment() may answer otherwise now.
    void confirmingPaymentChanged();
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
    struct Answer {
        // Unauthorized: kept, and sent again with the next session of its buyer.
        enum Kind { Credited, Refused, Kept, Unauthorized } kind = Kept;
        QString message;
    };
    using Waiter = std::pair<SuccessBlock, FailureBlock>;
    struct Held {
        KPReceiptRequestModel model;
        QList<Waiter> waiters;
    };
    // Who a paid receipt in the archive waits for.
    struct Buyer {
        QString passport;
        bool sandbox = false;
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
    void sweepReceiptFolder();
    // Removes the archived order when it holds no receipt and is not the running one.
    void dropUnpaidOrder(const QString& order_sn);
    void deliver(const KPReceiptRequestModel& model, SuccessBlock success, FailureBlock failure);
    void deliver(const KPReceiptRequestModel& model, QList<Waiter> waiters);
    [[nodiscard]] Answer interpret(const KPReceiptRequestModel& model, const QJsonValue& reply) const;
    // token: the session's token the post went with.
    void settleDelivery(const KPReceiptRequestModel& model, const Answer& answer, const QString& token);
    void resendNext();
    // A pass after the current pause, unless one is due already; the pause grows.
    void scheduleRetry();
    void sessionChanged(const std::shared_ptr<KPUserInfo>& oldInfo, const std::shared_ptr<KPUserInfo>& newInfo);
    // The session the service honours is known: the posts held for it go.
    void sessionSettled();
    QMap<QString, Buyer>& paidReceipts();
    void notePaid(const KPReceiptRequestModel& model);
    void forgetPaid(const QString& order_sn);
    // A tip on the screen the user sees now.
    static void tellUser(const QString& text);
    // After a review-stage package: the device's store passport bound to the signed-in
    // account, or kept in the keychain for a later log-in.
    static void keepDevicePassport();
    [[nodiscard]] bool canSendNow(const KPReceiptRequestModel& model) const;
    static void probe(const char* step);

    KPInAppPurchaseWrapper& m_wrapper;
    QPointer<KPViewController> m_userViewController;
    std::optional<Purchase> m_purchase;
    // Receipt posts under way, by order number, with everyone waiting for the answer.
    QMap<QString, QList<Waiter>> m_inFlight;
    // Posts waiting for the session's renewal to end, by order number.
    QMap<QString, Held> m_heldForSession;
    // Orders refused for their session (401), with the token refused.
    QMap<QString, QString> m_refusedTokens;
    // The paid receipts in the archive, read once per launch and then kept up to date.
    std::optional<QMap<QString, Buyer>> m_paid;
    platform::Clock::Handle m_retry = 0;
    double m_retryDelay = kFirstRetryDelay;
    bool m_resending = false;
    bool m_resendAgain = false;
    QStringList m_resendQueue;
    bool m_networkHandlerInstalled = false;
};
