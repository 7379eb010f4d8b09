/*
 * Drives one purchase from product lookup to receipt. A product request leads to a payment on the
 * shared queue, and the queue then reports that payment's progress to this object as an observer,
 * so observing must be started for the outcome to arrive. Each outcome reaches the delegate as a
 * receipt text or a message, and without a delegate it is dropped silently. The order reference is
 * kept in a member between the request and the reply that builds the payment.
 */
#include "purchase/KPInAppPurchase.h"

#include "service/KPUser.h"

KPInAppPurchase::KPInAppPurchase() = default;

KPInAppPurchase::~KPInAppPurchase()
{
    cancelRequest();
}

void KPInAppPurchase::requestProductWithIdentifier(const QString& productId, const QString& orderReference)
{
    // One lookup is held at a time: the earlier one is dropped before its order reference is
    // overwritten, so a payment is not built from one order's product and another's reference.
    cancelRequest();
    m_orderReference = orderReference;
    m_productsRequest = std::make_unique<platform::ProductsRequest>(QSet<QString>{productId});
    // Delegate and order reference are in place before start, because the reply handler reads the
    // reference.
    m_productsRequest->setDelegate(this);
    m_productsRequest->start();
}

void KPInAppPurchase::cancelRequest()
{
    if (!m_productsRequest)
        return;
    m_productsRequest->cancel();
    m_productsRequest.reset();
}

void KPInAppPurchase::startObserving()
{
    // The flag makes repeated calls harmless: two starts in a row register this observer once, and
    // one stop then removes it.
    if (m_observing)
        return;
    m_observing = true;
    platform::PaymentQueue::defaultQueue().addTransactionObserver(this);
}

void KPInAppPurchase::stopObserving()
{
    if (!m_observing)
        return;
    m_observing = false;
    platform::PaymentQueue::defaultQueue().removeTransactionObserver(this);
}

bool KPInAppPurchase::finishTransaction(const QString& transactionIdentifier)
{
    return platform::PaymentQueue::defaultQueue().finishTransaction(transactionIdentifier);
}

QString KPInAppPurchase::exchangeErrorFromTransaction(int code)
{
    switch (code) {
    // The one code whose text depends on the account state: in the review stage it asks for a
    // correct AppleID instead of reporting an unknown error.
    case platform::StoreError::kUnknown:
        return KPUser::shareInstance().isReviewStage() ? QStringLiteral("购买失败，请使用正确的AppleID")
                                                       : QStringLiteral("购买失败，出现未知的错误");
    case platform::StoreError::kClientInvalid:
        return QStringLiteral("购买失败，客户端原因导致失效");
    case platform::StoreError::kPaymentCancelled:
        return QStringLiteral("您已取消购买");
    case platform::StoreError::kPaymentInvalid:
        return QStringLiteral("购买失败，购买的产品id无效");
    case platform::StoreError::kPaymentNotAllowed:
        return QStringLiteral("购买失败，此设备不被允许支付");
    case platform::StoreError::kStoreProductNotAvailable:
        return QStringLiteral("购买失败，购买的产品无效");
    default:
        return QStringLiteral("购买失败");
    }
}

void KPInAppPurchase::fail(int code, const platform::PaymentTransaction* transaction)
{
    if (m_delegate)
        m_delegate->purchaseFailed(exchangeErrorFromTransaction(code), transaction);
}

void KPInAppPurchase::productsRequestDidReceiveResponse(platform::ProductsRequest*,
                                                        const platform::ProductsResponse& response)
{
    // An empty product list means the store does not offer the identifier. No payment exists yet,
    // so the delegate gets a null transaction here and in the next check.
    if (response.products.isEmpty()) {
        fail(platform::StoreError::kStoreProductNotAvailable, nullptr);
        return;
    }
    if (!platform::PaymentQueue::canMakePayments()) {
        fail(platform::StoreError::kClientInvalid, nullptr);
        return;
    }
    platform::Payment payment;
    // The identifier comes from the store's reply, not from the caller's argument. The request
    // named a single product, so the first entry is the one wanted.
    payment.productIdentifier = response.products.first().productIdentifier;
    payment.applicationUsername = m_orderReference;
    platform::PaymentQueue::defaultQueue().addPayment(payment);
}

void KPInAppPurchase::requestDidFailWithError(platform::ProductsRequest*, const platform::Error&)
{
    // The error's own details are not passed on; the user sees the text for an unknown error.
    fail(platform::StoreError::kUnknown, nullptr);
}

void KPInAppPurchase::paymentQueueUpdatedTransactions(platform::PaymentQueue& queue,
                                                      const QList<platform::PaymentTransaction>& transactions)
{
    // A delegate callback may delete this object in the middle of the list. The guarded pointer
    // turns null then, and the loop stops before touching a member again.
    QPointer<KPInAppPurchase> self(this);
    for (const platform::PaymentTransaction& transaction : transactions) {
        if (!self)
            return;
        switch (transaction.transactionState) {
        case platform::PaymentTransactionState::Purchasing:
            if (m_delegate)
                m_delegate->purchasingProduct(transaction);
            break;
        case platform::PaymentTransactionState::Purchased:
        case platform::PaymentTransactionState::Restored:
            // Left unfinished on purpose: the transaction has to stay in the queue until its
            // receipt has been delivered.
            verifyTransaction(transaction);
            break;
        case platform::PaymentTransactionState::Failed:
            // The delegate hears of the failure while the transaction is still in the queue.
            // Finishing it afterwards uses only the parameters, so it works even if the delegate
            // has deleted this object.
            fail(transaction.error.code(), &transaction);
            queue.finishTransaction(transaction);
            break;
        case platform::PaymentTransactionState::Deferred:
            if (m_delegate)
                m_delegate->purchaseDeferred(transaction);
            break;
        }
    }
}

void KPInAppPurchase::verifyTransaction(const platform::PaymentTransaction& transaction)
{
    // Uses the receipt carried by the transaction itself, whereas validateReceipt reads the
    // device's receipt from the queue.
    if (m_delegate)
        m_delegate->purchaseSucceed(encode(transaction.transactionReceipt), transaction);
}

void KPInAppPurchase::validateReceipt(const platform::PaymentTransaction& transaction)
{
    const QByteArray receipt = platform::PaymentQueue::defaultQueue().appStoreReceipt();
    if (receipt.isEmpty()) {
        fail(platform::StoreError::kPaymentCancelled, &transaction);
        return;
    }
    succeedGetReceipt(encode(receipt), transaction);
}

void KPInAppPurchase::succeedGetReceipt(const QString& receipt, const platform::PaymentTransaction& transaction)
{
    if (m_delegate)
        m_delegate->purchaseSucceed(receipt, transaction);
}

QString KPInAppPurchase::encode(const QByteArray& bytes)
{
    // Base64 is pure ASCII, so the Latin-1 conversion loses nothing. The two bytes "Ma" become
    // "TWE=", and empty input gives an empty string.
    return QString::fromLatin1(bytes.toBase64());
}

#include "moc_KPInAppPurchase.cpp"
