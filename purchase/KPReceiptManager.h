#pragma once
// The paid receipts of both stores, from the moment an order is archived until the
// service has answered its receipt for good: the archive (receipt folder,
// "<order_sn>.plist", written atomically, mode 0600, never a token), each post and what
// its answer means, the posts sent again, the posts held while the session is renewed,
// and which payments wait to be credited. All of it is one map from order number to
// that order's state, kept beside the folder it mirrors.
//
// A receipt is posted with the session's token read as the post leaves, so an archive
// waits while its buyer is signed out and while the session is being renewed
// (KPUser::isRenewingSession). The platform transaction is finished, and the archive
// deleted, only once the service has credited the receipt or refused it for good; any
// other answer keeps both. What is kept is sent again, one pass at a time and never
// while a post of the same order is under way: at each report of a reachable network,
// after each renewal or sign-in (a receipt refused for its session, 401, waits for
// that, unless the token it went with was replaced meanwhile: then it goes again at
// once), and after a pause that grows from kFirstRetryDelay to kLongestRetryDelay.
// Every credit is followed by the owner's reload of the rights, then by credited().
//
// Owned by the store service (KPPurchaseManager::receipts()); main thread.

#include "purchase/KPStoreRequestModels.h"

#include "platform/foundation/Clock.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KPInAppPurchaseWrapper;
class QJsonValue;
struct KPUserInfo;

class KPReceiptManager final : public QObject {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const QString& message)>;
    // After a credit: the rights of the store that sold receipt reloaded, then done.
    using ReloadRights = std::function<void(const KPReceiptRequestModel& receipt, std::function<void()> done)>;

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

    // While a paid receipt waits; once a later send has it credited.
    static const QString kConfirmingText;
    static const QString kConfirmedText;

    KPReceiptManager(KPInAppPurchaseWrapper& wrapper, ReloadRights reloadRights, QObject* parent = nullptr);
    ~KPReceiptManager() override;

    // Sends what is kept again each time the network is reported reachable.
    void registerNetWorkHandler();

    // The archive. save: false when the record cannot be archived as it is
    // (KPReceiptRequestModel::isArchivable) or the file could not be written.
    bool save(const KPReceiptRequestModel& model);
    void remove(const KPReceiptRequestModel& model);
    // The archived order as the folder holds it now, if any; a damaged file is set
    // aside and answers nothing.
    [[nodiscard]] std::optional<KPReceiptRequestModel> archived(const QString& order_sn);
    // The archived order numbers, in name order.
    [[nodiscard]] QStringList archivedOrders() const;
    [[nodiscard]] static QString filePath(const QString& order_sn);
    // At the start, before the platform store reports anything: temporary files of
    // writes cut short go, and so does every order without a receipt that is not among
    // openOrders (whose payment is over).
    void sweep(const QStringList& openOrders);
    // Removes the archived order when it holds no receipt.
    void dropUnpaid(const QString& order_sn);

    // Posts a receipt (review-stage ones to the review-stage endpoint), or joins the
    // post of its order under way. success: credited, after the rights' reload; failure:
    // any other answer, the message ready to show. toldByCaller: the caller tells the
    // user of its credit itself.
    void deliver(const KPReceiptRequestModel& model, SuccessBlock success, FailureBlock failure,
                 bool toldByCaller = false);
    // Whether the receipt can go now: it has a receipt, and (outside the review stage)
    // its buyer is signed in.
    [[nodiscard]] static bool canSendNow(const KPReceiptRequestModel& model);

    // A pass over what is kept, now (or right after the running one).
    void resend();
    [[nodiscard]] bool isResending() const { return m_passing; }
    // Whether a paid receipt of the signed-in buyer (in the review stage, of this
    // device) waits for the service to credit it.
    [[nodiscard]] bool isConfirmingPayment();

    // Test seam: called at the steps of a purchase where a process may die:
    // "order-written" and "archive-written" (an archive's bytes are in its temporary
    // file, not yet in place), "paid", "posted" (the service's answer has come, not
    // yet acted on), "accepted" (credited, the payment not yet finished).
    static void setProbe(std::function<void(const char* step)> probe);
    static void probe(const char* step);

signals:
    // A receipt was credited and the rights reloaded. told: the caller that waited for
    // it tells the user itself; otherwise it was paid earlier and is news to the user.
    void credited(const QString& order_sn, bool told);
    // isConfirmingPayment() may answer otherwise now.
    void confirmingPaymentChanged();

private:
    struct Waiter {
        SuccessBlock success;
        FailureBlock failure;
        bool tells = false;
    };
    struct Answer {
        // Unauthorized: kept, and sent again with the next session of its buyer.
        enum Kind { Credited, Refused, Kept, Unauthorized } kind = Kept;
        QString message;
    };
    // What is known of one order.
    struct Receipt {
        // As archived, or as last handed to deliver.
        KPReceiptRequestModel model;
        // Its archive is in the folder.
        bool archived = false;
        // Idle, waiting for the session's renewal to end, or posted and not answered.
        enum class Post { Idle, Held, Sent } post = Post::Idle;
        // Who hears the answer of the post held or sent.
        QList<Waiter> waiters;
        // Refused for its session (401) with this token: it waits for another.
        QString refusedToken;
        // The running pass has yet to send it.
        bool due = false;

        [[nodiscard]] bool isPaid() const { return archived && !model.receipt_data.isEmpty(); }
    };

    // The map, read from the folder the first time it is needed.
    QMap<QString, Receipt>& receipts();
    // Adds what the folder holds that the map does not know, and forgets archives gone;
    // a folder that cannot be read changes nothing.
    void scan();
    // The orders archived in the folder at path.
    [[nodiscard]] static QStringList ordersIn(const QString& path);
    // Drops order's entry when nothing is left of it.
    void forgetIfDone(const QString& order_sn);
    void deliver(const KPReceiptRequestModel& model, QList<Waiter> waiters);
    void post(const KPReceiptRequestModel& model, QList<Waiter> waiters);
    [[nodiscard]] static Answer interpret(const KPReceiptRequestModel& model, const QJsonValue& reply);
    // token: the session's token the post went with.
    void settle(const KPReceiptRequestModel& model, const Answer& answer, const QString& token);
    void sendNextDue();
    // A pass after the current pause, unless one is due already; the pause grows.
    void scheduleRetry();
    void sessionChanged(const std::shared_ptr<KPUserInfo>& oldInfo, const std::shared_ptr<KPUserInfo>& newInfo);
    // The session the service honours is known: the posts held for it go.
    void sessionSettled();

    KPInAppPurchaseWrapper& m_wrapper;
    ReloadRights m_reloadRights;
    std::optional<QMap<QString, Receipt>> m_receipts;
    platform::Clock::Handle m_retry = 0;
    double m_retryDelay = kFirstRetryDelay;
    bool m_passing = false;
    bool m_passAgain = false;
    bool m_networkHandlerInstalled = false;
};
