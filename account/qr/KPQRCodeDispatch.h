#pragma once
// What both QR scanners do with a decoded text: a big-screen log-in goes to its
// confirmation screen, a payment is sent (and may open its page or a confirmation),
// a prepaid card is redeemed through the store; a signed-out user logs in first, with
// the bare scanned text, and the step follows the log-in. Only https addresses of the
// service's own hosts are used; anything else gets one "无效的登录二维码" tip per code
// and nothing is sent. While a step runs, further codes are ignored; a refusal lets the
// scanner read again. Owned by its scanner screen (held weakly); main thread.

#include "account/qr/KPQRCodeKind.h"
#include "purchase/KPAccountStore.h"
#include "ui/KPViewController.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class KPAFDataSource;

class KPQRCodeDispatch : public QObject {
    Q_OBJECT
public:
    explicit KPQRCodeDispatch(KPViewController* screen);
    ~KPQRCodeDispatch() override;

    // The guard: set while a step runs.
    [[nodiscard]] bool isReading() const { return m_isReading; }
    void setIsReading(bool reading) { m_isReading = reading; }

    // What a decoded text leads to: its kind, or None when it may not be used.
    [[nodiscard]] static KPQRCodeKind decide(const QString& text);
    // One decoded text: true when it started a step.
    bool handleText(const QString& text);

    void pushLoginViewControllerWithUrl(const QString& url);
    void pushPayWebViewControllerWithUrl(const QString& url);
    void pushActivateCardWithUrl(const QString& url);
    // Closes the redemption alert's flow: back out of the scanner.
    void alertClosed();

    [[nodiscard]] KPViewController* screen() const { return m_screen; }

protected:
    void refuse(const QString& message);
    void tipInvalid(const QString& text);

private:
    void push(KPViewController* next);
    KPAFDataSource* client();

    QPointer<KPViewController> m_screen;
    std::unique_ptr<KPAFDataSource> m_client;
    KPAccountStore m_store;
    bool m_isReading = false;
    QString m_lastTipped;
};
