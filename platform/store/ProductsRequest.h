#pragma once
// A question to the platform store about products: which of the identifiers it
// sells. The answer arrives on the main thread after start() returns; a cancelled
// request tells its delegate nothing more. Without network the request fails with
// the "not connected" error. Owned by whoever made it; main thread.

#include "platform/store/PaymentTransaction.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

namespace platform {

class ProductsRequest;

class ProductsRequestDelegate {
public:
    virtual ~ProductsRequestDelegate() = default;
    virtual void productsRequestDidReceiveResponse(ProductsRequest* request, const ProductsResponse& response) = 0;
    // After the response.
    virtual void requestDidFinish(ProductsRequest*) {}
    virtual void requestDidFailWithError(ProductsRequest*, const Error&) {}
};

class ProductsRequest final : public QObject {
    Q_OBJECT
public:
    explicit ProductsRequest(const QSet<QString>& productIdentifiers, QObject* parent = nullptr);
    ~ProductsRequest() override;

    [[nodiscard]] const QSet<QString>& productIdentifiers() const { return m_identifiers; }
    [[nodiscard]] ProductsRequestDelegate* delegate() const { return m_delegate; }
    // Not owned; cleared by cancel().
    void setDelegate(ProductsRequestDelegate* delegate) { m_delegate = delegate; }

    // A second start does nothing.
    void start();
    void cancel();

private:
    void answer();

    QSet<QString> m_identifiers;
    ProductsRequestDelegate* m_delegate = nullptr;
    bool m_started = false;
    bool m_cancelled = false;
};

}  // namespace platform
