#pragma once
// What the VIP page's and the movie-coin page's controllers share: the packages and
// hotline they hold, buying a package through the store service (or the review-stage
// store while the service reports the review stage), the rights reloaded afterwards,
// the agreement, the hotline dial and the redeem-code flow. Owned by its page, which
// it reaches weakly; its requests belong to the page and end with it. Main thread.

#include "purchase/KPStoreReplyModels.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class KPStoreListViewController;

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
    // A purchase went through, before the rights are reloaded.
    virtual void purchased() {}
    // Just before the log-in screen opens for a purchase.
    virtual void willOpenLogin() {}
    void showTip(const QString& text);
    // The rights reloaded after a purchase, whether or not the page still lives.
    static void refreshRightsAfterPurchase(QPointer<KPStoreListController> page, bool sandbox);
    // A failure block that shows its message while this controller lives.
    [[nodiscard]] std::function<void(const QString&)> tipOnFailure();
    void reload();

    std::optional<KPVIPListPurchaseReturnModel> m_returnModel;
    std::optional<KPContactInfoModel> m_contactInfoModel;

private:
    Kind m_kind;
    QPointer<KPStoreListViewController> m_page;
};
