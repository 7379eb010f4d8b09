#pragma once
// The log-in screen: the row of outside sign-on buttons over the password form, and
// the log-in type that decides what follows a successful log-in (0 plain, 1 a
// big-screen log-in, 4 a QR payment, 5 a QR prepaid card, with the scanned address).
// Main thread.

#include "account/KPBaseAuthViewController.h"

#include <QString>

class KPSSOLoginView;

class KPLoginViewController final : public KPBaseAuthViewController {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "LoginView";

    explicit KPLoginViewController(int type = 0, const QString& qrCodeLoginURL = {}, QObject* parent = nullptr);

    [[nodiscard]] int type() const { return m_type; }
    [[nodiscard]] const QString& qRCodeLoginURL() const { return m_qRCodeLoginURL; }
    [[nodiscard]] KPSSOLoginView* SSOLoginView() const { return m_SSOLoginView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    int m_type;
    QString m_qRCodeLoginURL;
    KPSSOLoginView* m_SSOLoginView = nullptr;
};
