#pragma once
// The platform store's values: a product, a payment for one, and the transaction
// that carries a payment through the store, with its state, its receipt and the
// store's error codes. Values; main thread.

#include "platform/net/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

// The store's error domain and codes (a failed transaction's error and a failed
// product request).
namespace StoreError {
inline constexpr char kDomain[] = "platform.store";
inline constexpr int kUnknown = 0;
inline constexpr int kClientInvalid = 1;
inline constexpr int kPaymentCancelled = 2;
inline constexpr int kPaymentInvalid = 3;
inline constexpr int kPaymentNotAllowed = 4;
inline constexpr int kStoreProductNotAvailable = 5;
}  // namespace StoreError

struct Product {
    QString productIdentifier;
    QString localizedTitle;
    qint64 price = 0;  // fen
};

struct ProductsResponse {
    QList<Product> products;
    QStringList invalidProductIdentifiers;
};

struct Payment {
    QString productIdentifier;
    int quantity = 1;
    // An opaque text of the application carried with the payment and its
    // transaction (this application puts its order number there).
    QString applicationUsername;
};

enum class PaymentTransactionState : int { Purchasing = 0, Purchased = 1, Failed = 2, Restored = 3, Deferred = 4 };

struct PaymentTransaction {
    QString transactionIdentifier;
    Payment payment;
    PaymentTransactionState transactionState = PaymentTransactionState::Purchasing;
    QDateTime transactionDate;
    // Purchased and restored transactions: the store's signed receipt of the payment.
    QByteArray transactionReceipt;
    // Failed transactions: the reason, in StoreError::kDomain.
    Error error;
    // Restored transactions: the purchase they restore.
    QString originalTransactionIdentifier;
};

}  // namespace platform
