#pragma once
// Test control of the simulated platform store: the products it sells, whether the
// device may pay, how the payment sheet is answered, how product requests and payments
// end, transactions left by an earlier run, and what was finished. Settings live with
// the queue (a fresh services container starts from the defaults); main thread.

#include "platform/store/PaymentTransaction.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class StoreTesting final {
public:
    StoreTesting() = delete;

    enum class Outcome {
        Succeed,  // purchased, with a receipt
        Cancel,   // failed, "payment cancelled"
        Fail,     // failed with errorCode
        Defer,    // deferred until completeTransaction()
        Hold,     // left purchasing until completeTransaction()
    };
    struct Step {
        Outcome outcome = Outcome::Succeed;
        int errorCode = StoreError::kUnknown;
    };
    // How the payment sheet is answered. Ask, as on a device: the sheet shows over the
    // key window and waits for the person (or for answerConfirmation). Confirm and
    // Cancel answer every sheet at once, unseen. A cancelled sheet ends its payment as
    // the store's ordinary "cancelled" failure.
    enum class Confirmation { Ask, Confirm, Cancel };

    // The products sold. Until set, every identifier asked for is sold, with the title
    // and price the bundle's product list gives it (titled with the identifier, price
    // 0, when it lists none).
    static void setProducts(const QList<Product>& products);
    static void setCanMakePayments(bool can);
    // Product requests fail with this error; a null error lets them answer again.
    static void setProductsRequestError(const Error& error);
    static void setConfirmation(Confirmation confirmation);
    // The payment whose sheet waits for an answer now (the oldest asking), if any.
    [[nodiscard]] static std::optional<PaymentTransaction> awaitingConfirmation();
    // Answers that sheet as its buttons would (without waiting for it to arm); false
    // when none waits.
    static bool answerConfirmation(bool confirm);
    // What the next payments do once confirmed, in order; a payment without a step
    // succeeds.
    static void scriptPayments(const QList<Step>& steps);
    // Ends a deferred or purchasing transaction as step says (Succeed, Cancel or
    // Fail), its sheet unanswered; false when there is no such transaction.
    static bool completeTransaction(const QString& transactionIdentifier, const Step& step);
    // Puts an unfinished transaction into the queue as an earlier run would have
    // left it (purchased and restored ones with a receipt); its identifier.
    static QString seedTransaction(PaymentTransactionState state, const Payment& payment,
                                   int errorCode = StoreError::kUnknown);
    // Every transaction finished so far, oldest first, across runs.
    static QStringList finishedTransactionIdentifiers();
    // Where the queue keeps its state.
    static QString queuePath();
};

}  // namespace platform
