#pragma once
// What the VIP page's and the movie-coin page's controllers share: the packages and
// hotline they hold, buying a package through the store service (or the review-stage
// store while the service reports the review stage), the rights shown again once the
// store has reloaded them, the agreement, the hotline dial and the redeem-code flow.
// A pay button starts nothing while a purchase runs or in the moment after it ended
// (kSettleMs), when taps queued meanwhile arrive. Owned by its page, which it reaches
// weakly; its requests belong to the page and end with it. Main thread.

#include "purchase/KPStoreReplyModels.h"
#include "store/KPStoreListViewController.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class KPStoreListController : public QObject {
    Q_OBJECT
public:
    ~KPStoreListController() override;

    [[nodiscard]] const std::optional<KPVIPListPurchaseReturnModel>& returnModel() const { return m_returnModel; }
    void setReturnModel(const KPVIPListPurchaseReturnModel& model) { m_returnModel = model; }
    [[nodiscard]] const std::optional<KPContactInfoModel>& contactInfoModel() const { return m_contactInfoModel; }

    // The hotline of the page's kind; the footer and rows are rebuilt either way.
    void requestContactInfo();
    void hyperlinksBtnAction();
    void contactBtnAction();
    void bindRealAndFakePassport();
    void refreshPrivileges();
    void refreshPrivileges_SandBox();
    void activateCardBtnAction();

    // How long after a purchase ended its page's pay buttons still start nothing, in
    // milliseconds on the process clock.
    static constexpr qint64 kSettleMs = 500;
    // Whether a pay tap would start nothing now.
    [[nodiscard]] bool isSettling() const;

protected:
    struct Kind {
        QString contactType;       // the hotline's kind asked of the service
        QString dialRefusedText;   // the alert when the dialler refuses the number
        int activateCardSource;    // what the redeem-code page is told it came from
    };
    KPStoreListController(Kind kind, QObject* parent);

    void setStorePage(KPStoreListViewController* page) { m_page = page; }
    [[nodiscard]] KPStoreListViewController* storePage() const { return m_page; }
    // The pay button of package row; a signed-out user outside the review stage goes
    // to the log-in screen.
    void buyPackage(qint64 row);
    // A purchase went through; the rights it brought are shown right after.
    virtual void purchased() {}
    // The store reloaded the rights (after any purchase, also one paid earlier).
    virtual void rightsReloaded() {}
    // Just before the log-in screen opens for a purchase.
    virtual void willOpenLogin() {}
    void showTip(const QString& text);
    // A failure block that shows its message while this controller lives.
    [[nodiscard]] std::function<void(const QString&)> tipOnFailure();
    void reload();

    std::optional<KPVIPListPurchaseReturnModel> m_returnModel;
    std::optional<KPContactInfoModel> m_contactInfoModel;

private:
    Kind m_kind;
    QPointer<KPStoreListViewController> m_page;
    qint64 m_purchaseEndedAt = -1;
    // The page's own purchase went through and its rights are being reloaded.
    bool m_awaitingRights = false;
};
