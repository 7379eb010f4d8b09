#pragma once
// The store requests that the log-in follow-ups and the QR steps need: card
// redemption, the rights refresh, and the review-stage restore and binding of the
// store passport. Each request answers exactly once unless the owner cancels it or
// goes (then never). Owned by one control or dispatcher; main thread.

#include <QJsonArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class KPAFDataSource;

// One right a redeemed card granted.
struct KPActivateCardInfo {
    QString amount;
    QString privilegesId;
    QString name;
    QString unit;
    QString cateId;
};

class KPAccountStore final {
public:
    using Failure = std::function<void(const QString& message)>;

    KPAccountStore();
    ~KPAccountStore();

    // Redeems a card code for the signed-in user; success gets the granted rights.
    void activateCard(const QString& cardNo, std::function<void(const QList<KPActivateCardInfo>&)> success,
                      Failure failure);
    // Reloads the signed-in user's rights into the session record and saves it.
    void refreshPrivileges(std::function<void()> success, Failure failure);
    // The review-stage rights of passport, without touching the device's list; when
    // they hold a membership the reply's store passport becomes the record's.
    void restorePurchaseWithPassportWithoutOverrideLocal(const QString& passport,
                                                         std::function<void(const QJsonArray&)> success,
                                                         Failure failure);
    // Binds the device's store passport to the signed-in account.
    void requestBindPassport_SandBox(std::function<void()> success, Failure failure);
    void cancelNetworkRequest();

    // "您以获得以下特权:", one "name amount unit\r\n" line per right, and the closing line.
    [[nodiscard]] static QString grantedMessage(const QList<KPActivateCardInfo>& privileges);
    [[nodiscard]] static QList<KPActivateCardInfo> privilegesOf(const QJsonArray& array);

private:
    KPAFDataSource* client();

    std::unique_ptr<KPAFDataSource> m_client;
};
