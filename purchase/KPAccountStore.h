#pragma once
// The store requests that the log-in follow-ups and the QR steps need, on the store
// services (KPPurchaseManager and its review-stage twin): card redemption, the rights
// refresh, and the review-stage restore and binding of the store passport. Each
// answers exactly once unless the owner cancels it or goes (then never). Owned by one
// control or dispatcher; main thread.

#include "purchase/KPStoreReplyModels.h"
#include "service/KPPrivileges.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

using KPActivateCardInfo = KPActivateCardInfoModel;

class KPAccountStore final {
public:
    using Failure = std::function<void(const QString& message)>;

    KPAccountStore();
    ~KPAccountStore();

    // Redeems a card code for the signed-in user; success gets the granted rights.
    void activateCard(const QString& cardNo, std::function<void(const QList<KPActivateCardInfo>&)> success,
                      Failure failure);
    // After a card was redeemed: reloads the signed-in user's rights into the session
    // record (and saves it); done hears whether they are in the session now. The
    // reload belongs to the store service, not to this owner, so done must guard its
    // own receiver. When it fails, the store service asks again later on its own,
    // while the same user is signed in.
    void refreshPrivilegesAfterRedemption(std::function<void(bool refreshed)> done);
    // The review-stage rights of passport, without touching the device's list.
    void restorePurchaseWithPassportWithoutOverrideLocal(const QString& passport,
                                                         std::function<void(const QList<KPPrivileges>&)> success,
                                                         Failure failure);
    // Binds the device's store passport to the signed-in account.
    void requestBindPassport_SandBox(std::function<void()> success, Failure failure);
    void cancelNetworkRequest();

    [[nodiscard]] static QString grantedMessage(const QList<KPActivateCardInfo>& privileges, bool refreshed = true)
    {
        return KPActivateCardReturnModel::grantedMessage(privileges, refreshed);
    }

private:
    // The requests' owner with the store services.
    QObject m_owner;
};
