#pragma once
// The confirmation screen of a scanned big-screen log-in (type 0) or of a QR payment
// that asked for one (type 1): a picture, a caption and the confirm and cancel
// buttons; its controller sends the confirmation and, for a payment, opens the
// payment page. The screen owns the controller, which holds it weakly. Main thread.

#include "ui/KPViewController.h"

#include "platform/ui/views/Button.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class KPQRConfirmViewController;
class KPUserDataSource;

class KPQRConfirmController final : public QObject {
    Q_OBJECT
public:
    static constexpr double kReturnDelay = 2.5;

    KPQRConfirmController(KPQRConfirmViewController* screen, QString loginURL, QString purchaseURL);
    ~KPQRConfirmController() override;

    [[nodiscard]] const QString& longinURL() const { return m_longinURL; }
    [[nodiscard]] const QString& purchaseURL() const { return m_purchaseURL; }

    void confirmBtnAction();
    void cancelBtnAction();
    void sendLoginConfirmInfoWithURL(const QString& url);
    void popToProfileViewController();

private:
    KPUserDataSource* userDataSource();

    QPointer<KPQRConfirmViewController> m_screen;
    QString m_longinURL;
    QString m_purchaseURL;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
    bool m_sending = false;
};

class KPQRConfirmViewController final : public KPViewController {
    Q_OBJECT
public:
    // type 0 a big-screen log-in (url: the scanned address), 1 a payment (url: the
    // confirmation address with the credentials, pURL: the payment page).
    KPQRConfirmViewController(const QString& url, const QString& pURL, int type, QObject* parent = nullptr);
    ~KPQRConfirmViewController() override;

    [[nodiscard]] int type() const { return m_type; }
    [[nodiscard]] KPQRConfirmController* confirmController() const { return m_confirmController.get(); }
    [[nodiscard]] platform::View* parentView() const { return m_parentView; }
    [[nodiscard]] platform::Button* loginBtn() const { return m_loginBtn; }
    [[nodiscard]] platform::Button* cancelBtn() const { return m_cancelBtn; }

    void showSuccessfulView();
    void showFaildView();
    void showConfirmView(bool show);

    void viewDidLoad() override;

private:
    std::unique_ptr<KPQRConfirmController> m_confirmController;
    QPointer<platform::View> m_parentView;
    QPointer<platform::Button> m_loginBtn;
    QPointer<platform::Button> m_cancelBtn;
    int m_type;
};
