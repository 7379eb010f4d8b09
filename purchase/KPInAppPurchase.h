#pragma once
// The store's link to the platform's payment queue: asks for one product, adds its
// payment (carrying the order number), observes the queue and turns each
// transaction into a receipt text or a ready-to-show message for its delegate.
// Purchased and restored transactions are not finished here: whoever delivers
// their receipt finishes them (finishTransaction) once the service has answered it
// for good; failed ones are finished at once. Owned by KPInAppPurchaseWrapper;
// main thread.

#include "platform/store/PaymentQueue.h"
#include "platform/store/ProductsRequest.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class KPInAppPurchaseDelegate {
public:
    virtual ~KPInAppPurchaseDelegate() = default;
    // A payment went through; receipt is the Base64 text of its receipt. The
    // transaction is still unfinished.
    virtual void purchaseSucceed(const QString& receipt, const platform::PaymentTransaction& transaction) = 0;
    // transaction is null for a failure before any payment (product request, device).
    virtual void purchaseFailed(const QString& message, const platform::PaymentTransaction* transaction) = 0;
    virtual void purchasedRestored(const QString&) {}
    virtual void purchasingProduct(const platform::PaymentTransaction&) {}
    // The payment awaits someone's approval; it completes (or fails) later.
    virtual void purchaseDeferred(const platform::PaymentTransaction&) {}
};

class KPInAppPurchase final : public QObject,
                              public platform::ProductsRequestDelegate,
                              public platform::PaymentTransactionObserver {
    Q_OBJECT
public:
    KPInAppPurchase();
    ~KPInAppPurchase() override;

    [[nodiscard]] KPInAppPurchaseDelegate* inAppPurchaseDelegate() const { return m_delegate; }
    void setInAppPurchaseDelegate(KPInAppPurchaseDelegate* delegate) { m_delegate = delegate; }

    // Asks the store for the product; when it is sold and the device may pay, adds a
    // payment for it that carries orderReference.
    void requestProductWithIdentifier(const QString& productId, const QString& orderReference);
    void cancelRequest();

    void startObserving();
    void stopObserving();
    // Finishes a delivered transaction; false when the queue no longer holds it.
    bool finishTransaction(const QString& transactionIdentifier);

    // The message of a store error code.
    [[nodiscard]] static QString exchangeErrorFromTransaction(int code);
    // Sends the transaction's receipt text to the delegate.
    void verifyTransaction(const platform::PaymentTransaction& transaction);
    // The device's newest receipt (for a transaction the queue no longer carries).
    void validateReceipt(const platform::PaymentTransaction& transaction);
    void succeedGetReceipt(const QString& receipt, const platform::PaymentTransaction& transaction);
    // Base64 text, standard alphabet, padded, one line.
    [[nodiscard]] static QString encode(const QByteArray& bytes);

    void productsRequestDidReceiveResponse(platform::ProductsRequest* request,
                                           const platform::ProductsResponse& response) override;
    void requestDidFailWithError(platform::ProductsRequest* request, const platform::Error& error) override;
    void paymentQueueUpdatedTransactions(platform::PaymentQueue& queue,
                                         const QList<platform::PaymentTransaction>& transactions) override;

private:
    void fail(int code, const platform::PaymentTransaction* transaction);

    KPInAppPurchaseDelegate* m_delegate = nullptr;
    std::unique_ptr<platform::ProductsRequest> m_productsRequest;
    QString m_orderReference;
    bool m_observing = false;
};
