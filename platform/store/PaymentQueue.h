#pragma once
// The platform store's payment queue, simulated on this machine. A payment added
// becomes a "purchasing" transaction, and the store asks the person to confirm it on
// its payment sheet (PaymentSheet: product and price, confirm or cancel), one sheet at
// a time, oldest first. Cancelled, it fails as "payment cancelled"; confirmed, it goes
// on to "purchased" (with a signed receipt), "failed" or "deferred" (awaiting
// approval, completed later), as StoreTesting scripts it; without a script a confirmed
// payment succeeds. Observers are told of every change on the main thread, never
// before the call that caused it returns, each batch in order.
//
// As on a phone, a transaction stays in the queue until the application finishes
// it, and the queue survives the process: unfinished transactions are kept in a
// file (written atomically, mode 0600, under Paths::root()/Library/StoreKit) and
// delivered again to the first observer added in the next run. A transaction's
// state is on disk before any observer hears of it. A damaged file is set aside
// (Paths::setAside); one that cannot be opened is left as it is and not written over
// in this run, whose changes then live in memory only. One the last run left
// purchasing was never confirmed (its sheet went with that run): it is read back as
// cancelled. Finished purchases stay in the file's history, from which
// restoreCompletedTransactions() makes restored transactions.
//
// Receipts are tokens "<payload>.<signature>": the payload is Base64url of a JSON
// object (transaction_id, original_transaction_id, product_id, quantity,
// purchase_date_ms, bundle_id, application_username) and the signature Base64url
// of its HMAC-SHA256 under the store's receipt key (KP_STORE_RECEIPT_KEY, hex, in
// the environment, else the configured one). Only the verifying side judges them.
//
// One queue per process (a service of the container); main thread.

#include "platform/store/PaymentTransaction.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform {

class PaymentQueue;
class PaymentSheet;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void paymentQueueUpdatedTransactions(PaymentQueue& queue, const QList<PaymentTransaction>& transactions) = 0;
    virtual void paymentQueueRemovedTransactions(PaymentQueue&, const QList<PaymentTransaction>&) {}
    virtual void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue&) {}
    virtual void paymentQueueRestoreCompletedTransactionsFailed(PaymentQueue&, const Error&) {}
};

class PaymentQueue final : public QObject {
    Q_OBJECT
public:
    PaymentQueue();
    ~PaymentQueue() override;

    static PaymentQueue& defaultQueue();
    // Whether this device may pay (StoreTesting can forbid it).
    [[nodiscard]] static bool canMakePayments();

    // The unfinished transactions, oldest first.
    [[nodiscard]] QList<PaymentTransaction> transactions() const { return m_transactions; }
    [[nodiscard]] std::optional<PaymentTransaction> transaction(const QString& transactionIdentifier) const;

    // Not owned. An observer that is also a QObject is forgotten when it is destroyed;
    // any other must remove itself. The first observer of a run hears of every
    // unfinished transaction.
    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);

    void addPayment(const Payment& payment);
    // Removes a purchased, restored or failed transaction; false (nothing changed) for
    // one that is unknown, purchasing or deferred.
    bool finishTransaction(const PaymentTransaction& transaction);
    bool finishTransaction(const QString& transactionIdentifier);
    // A restored transaction for every purchase in the history, then "finished".
    void restoreCompletedTransactions();

    // The receipt of the newest purchase of this device, or empty.
    [[nodiscard]] QByteArray appStoreReceipt() const;

    // What the store knows of a product it sells: its title and price from the
    // bundle's product list (or StoreTesting's), else the identifier and price 0.
    [[nodiscard]] static Product product(const QString& productIdentifier);

    // The token of a transaction (see above).
    [[nodiscard]] static QByteArray makeReceipt(const PaymentTransaction& transaction);
    // The key receipts are signed with.
    [[nodiscard]] static QByteArray receiptKey();

private:
    friend class StoreTesting;
    struct Observer {
        PaymentTransactionObserver* observer = nullptr;
        QPointer<QObject> guard;
        bool guarded = false;
    };
    struct HistoryEntry {
        QString transactionIdentifier;
        Payment payment;
        QDateTime date;
    };

    void load();
    void save() const;
    [[nodiscard]] QString newIdentifier();
    void put(const PaymentTransaction& transaction);
    void notifyUpdated(const QList<PaymentTransaction>& transactions);
    void notifyRemoved(const QList<PaymentTransaction>& transactions);
    void notifyRestoreFinished();
    [[nodiscard]] QList<PaymentTransactionObserver*> liveObservers();
    void complete(const QString& transactionIdentifier, int outcome, int errorCode);
    void askToConfirm(const QString& transactionIdentifier);
    // Puts up the sheet of the oldest payment waiting for one.
    void showSheet();
    void answer(const QString& transactionIdentifier, bool confirmed);
    // Takes a payment out of the sheets' line, closing its sheet when asked to; false
    // when it was not in it.
    bool stopAsking(const QString& transactionIdentifier, bool closeSheet);

    QList<PaymentTransaction> m_transactions;
    // The payments waiting for their sheet's answer, oldest first, and the steps each
    // takes once confirmed (outcome, error code).
    QStringList m_asking;
    QHash<QString, std::pair<int, int>> m_steps;
    QPointer<PaymentSheet> m_sheet;
    QList<HistoryEntry> m_history;
    QStringList m_finished;
    QList<Observer> m_observers;
    // The file was there but could not be read: it stays as it is.
    bool m_unreadable = false;
    bool m_deliveredAtLaunch = false;
    quint64 m_serial = 0;
};

}  // namespace platform
