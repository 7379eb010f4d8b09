#pragma once
// The one facade over the platform store for both store services. It runs one
// payment at a time: the payment's reports go to the blocks of the purchase that
// started it, matched by product and order number. A purchased or restored
// transaction that answers no running purchase (one left by an earlier run, a
// deferred payment approved later, a restore) goes to the unclaimed-transaction
// block, which delivers it under its own order; without that block it stays
// unfinished in the queue. One instance per process (a service); main thread.

#include "purchase/KPInAppPurchase.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KPInAppPurchaseWrapper final : public QObject, public KPInAppPurchaseDelegate {
    Q_OBJECT
public:
    using SuccessBlock = std::function<void(const QString& receipt, const platform::PaymentTransaction& transaction)>;
    using FailedBlock = std::function<void(const QString& message)>;
    using PurchasingBlock = std::function<void()>;
    using RestoredBlock = std::function<void(const QString&)>;
    using DeferredBlock = std::function<void(const platform::PaymentTransaction& transaction)>;
    using CancelBlock = std::function<void()>;

    KPInAppPurchaseWrapper();
    ~KPInAppPurchaseWrapper() override;

    static KPInAppPurchaseWrapper& shareInstance();

    [[nodiscard]] KPInAppPurchase& inAppPay() { return *m_inAppPay; }

    // Observes the payment queue from now on; transactions an earlier run left
    // unfinished arrive soon after.
    void startTransactionObserver();
    void removeTransactionObserver();

    // Starts paying for productId under orderReference. False, starting nothing,
    // while another payment is under way. Exactly one of success, failed and
    // deferred ends the purchase; purchasing may come before.
    bool purchaseProduct(const QString& productId, const QString& orderReference, SuccessBlock success,
                         FailedBlock failed, PurchasingBlock purchasing, RestoredBlock restored,
                         DeferredBlock deferred = {});
    [[nodiscard]] bool isPurchasing() const { return m_pending.has_value(); }
    // Drops the running purchase's product request and blocks (a payment already in
    // the queue then arrives as unclaimed).
    void cancelPurchaseTypeSuccess(CancelBlock cancelSuccess, CancelBlock cancelFailed);

    void setUnclaimedTransactionBlock(SuccessBlock block) { m_unclaimed = std::move(block); }
    // A failed transaction that answers no running purchase (a deferred payment
    // declined, one an earlier run left) goes here; it is finished either way.
    using UnclaimedFailureBlock = std::function<void(const platform::PaymentTransaction& transaction)>;
    void setUnclaimedFailureBlock(UnclaimedFailureBlock block) { m_unclaimedFailure = std::move(block); }
    // The order references of the platform's unfinished transactions: payments that
    // may still come.
    [[nodiscard]] QStringList openOrderReferences() const;
    bool finishTransaction(const QString& transactionIdentifier);

    void purchaseSucceed(const QString& receipt, const platform::PaymentTransaction& transaction) override;
    void purchaseFailed(const QString& message, const platform::PaymentTransaction* transaction) override;
    void purchasedRestored(const QString& value) override;
    void purchasingProduct(const platform::PaymentTransaction& transaction) override;
    void purchaseDeferred(const platform::PaymentTransaction& transaction) override;

private:
    struct Pending {
        QString productId;
        QString orderReference;
        SuccessBlock success;
        FailedBlock failed;
        PurchasingBlock purchasing;
        RestoredBlock restored;
        DeferredBlock deferred;
    };
    [[nodiscard]] bool answersPending(const platform::PaymentTransaction& transaction) const;
    std::optional<Pending> takePending();

    std::unique_ptr<KPInAppPurchase> m_inAppPay;
    std::optional<Pending> m_pending;
    SuccessBlock m_unclaimed;
    UnclaimedFailureBlock m_unclaimedFailure;
    CancelBlock m_cancelSuccess;
    CancelBlock m_cancelFailed;
};
