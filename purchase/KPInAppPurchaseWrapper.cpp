/*
 * Runs one store payment at a time and routes the reports of KPInAppPurchase. purchaseProduct
 * keeps the caller's blocks in m_pending; a paid or failed transaction that matches it by product
 * and order goes to those blocks, another one to the unclaimed blocks. Success, failure and
 * deferral take the record out before calling a block, so that block can already start the next
 * purchase. The activity indicator goes up once when a record is set and down once when it is
 * taken.
 */
#include "purchase/KPInAppPurchaseWrapper.h"

#include "platform/foundation/Services.h"
#include "platform/net/NetworkActivityIndicator.h"

namespace {

platform::NetworkActivityIndicator& indicator()
{
    return platform::NetworkActivityIndicator::sharedManager();
}

}  // namespace

KPInAppPurchaseWrapper::KPInAppPurchaseWrapper() : m_inAppPay(std::make_unique<KPInAppPurchase>())
{
    m_inAppPay->setInAppPurchaseDelegate(this);
}

KPInAppPurchaseWrapper::~KPInAppPurchaseWrapper()
{
    // m_inAppPay is the first member declared and so the last destroyed; with the delegate still
    // set, a report in between could reach blocks that are already gone.
    m_inAppPay->setInAppPurchaseDelegate(nullptr);
}

KPInAppPurchaseWrapper& KPInAppPurchaseWrapper::shareInstance()
{
    return platform::Services::get<KPInAppPurchaseWrapper>();
}

void KPInAppPurchaseWrapper::startTransactionObserver()
{
    m_inAppPay->startObserving();
}

void KPInAppPurchaseWrapper::removeTransactionObserver()
{
    m_inAppPay->stopObserving();
}

bool KPInAppPurchaseWrapper::purchaseProduct(const QString& productId, const QString& orderReference,
                                             SuccessBlock success, FailedBlock failed, PurchasingBlock purchasing,
                                             RestoredBlock restored, DeferredBlock deferred)
{
    // A refusal calls none of the blocks, so the caller has to act on the false.
    if (m_pending)
        return false;
    indicator().incrementActivityCount();
    // Set before the observer and the request start, so that even an immediate report finds its
    // purchase.
    m_pending = Pending{productId,           orderReference,       std::move(success), std::move(failed),
                        std::move(purchasing), std::move(restored), std::move(deferred)};
    // Reports come only from the queue, so the observer must be there.
    m_inAppPay->startObserving();
    m_inAppPay->requestProductWithIdentifier(productId, orderReference);
    return true;
}

void KPInAppPurchaseWrapper::cancelPurchaseTypeSuccess(CancelBlock cancelSuccess, CancelBlock cancelFailed)
{
    m_cancelSuccess = std::move(cancelSuccess);
    m_cancelFailed = std::move(cancelFailed);
    m_inAppPay->cancelRequest();
    // The indicator is lowered only if a purchase was running, but the block below is called
    // either way.
    if (takePending())
        indicator().decrementActivityCount();
    if (m_cancelSuccess)
        m_cancelSuccess();
}

bool KPInAppPurchaseWrapper::finishTransaction(const QString& transactionIdentifier)
{
    return m_inAppPay->finishTransaction(transactionIdentifier);
}

bool KPInAppPurchaseWrapper::answersPending(const platform::PaymentTransaction& transaction) const
{
    // With product p1 pending under order A, a report for p1 under order B does not match, nor
    // does a restored transaction of p1 under A.
    return m_pending && transaction.transactionState != platform::PaymentTransactionState::Restored
        && transaction.payment.productIdentifier == m_pending->productId
        && transaction.payment.applicationUsername == m_pending->orderReference;
}

std::optional<KPInAppPurchaseWrapper::Pending> KPInAppPurchaseWrapper::takePending()
{
    std::optional<Pending> pending = std::move(m_pending);
    // A moved-from optional still holds a value, so without the reset m_pending would go on
    // blocking purchases.
    m_pending.reset();
    return pending;
}

void KPInAppPurchaseWrapper::purchaseSucceed(const QString& receipt, const platform::PaymentTransaction& transaction)
{
    if (answersPending(transaction)) {
        indicator().decrementActivityCount();
        std::optional<Pending> pending = takePending();
        if (pending->success)
            pending->success(receipt, transaction);
        return;
    }
    if (m_unclaimed)
        m_unclaimed(receipt, transaction);
}

void KPInAppPurchaseWrapper::purchaseFailed(const QString& message, const platform::PaymentTransaction* transaction)
{
    // A failed transaction of no running purchase only ends its order: it is finished.
    if (transaction && !answersPending(*transaction)) {
        if (m_unclaimedFailure)
            m_unclaimedFailure(*transaction);
        return;
    }
    // A failure without a transaction has nothing to match, so it is taken as the running
    // purchase's.
    if (!m_pending)
        return;
    indicator().decrementActivityCount();
    std::optional<Pending> pending = takePending();
    if (pending->failed)
        pending->failed(message);
}

void KPInAppPurchaseWrapper::purchasedRestored(const QString& value)
{
    // Carries no transaction to match and does not end the purchase.
    if (m_pending && m_pending->restored)
        m_pending->restored(value);
}

void KPInAppPurchaseWrapper::purchasingProduct(const platform::PaymentTransaction& transaction)
{
    if (answersPending(transaction) && m_pending->purchasing)
        m_pending->purchasing();
}

void KPInAppPurchaseWrapper::purchaseDeferred(const platform::PaymentTransaction& transaction)
{
    if (!answersPending(transaction))
        return;
    indicator().decrementActivityCount();
    std::optional<Pending> pending = takePending();
    if (pending->deferred)
        pending->deferred(transaction);
}

QStringList KPInAppPurchaseWrapper::openOrderReferences() const
{
    QStringList references;
    for (const platform::PaymentTransaction& transaction : platform::PaymentQueue::defaultQueue().transactions())
        references.append(transaction.payment.applicationUsername);
    return references;
}

#include "moc_KPInAppPurchaseWrapper.cpp"
