/*
 * Runs the purchases, contact details and redeem-code entry of a store page, while the shared
 * purchase managers do the requests. buyPackage checks the row and the settle time, then goes to
 * the sandbox manager in the review stage, to the log-in when signed out, or to the regular
 * purchase. A success calls purchased(); the new rights arrive separately through the
 * rightsReloaded signal, which reloads the table. Replies can outlive this object, so callbacks
 * that touch it hold it through a QPointer.
 */
#include "store/KPStoreListController.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPReceiptManager.h"
#include "service/KPUser.h"
#include "store/KPStoreListViewController.h"
#include "store/KPStorePage.h"
#include "ui/KPRouter.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/lists/TableView.h"

KPStoreListController::KPStoreListController(Kind kind, QObject* parent) : QObject(parent), m_kind(std::move(kind))
{
    // The store reloads the rights after every purchase; the page only shows them.
    connect(&KPPurchaseManager::shareInstance(), &KPPurchaseManager::rightsReloaded, this,
            [this](bool refreshed, const QString& message) {
                // Read and cleared first, so one purchase accounts for one reload. A failed reload
                // shows its message only if a purchase made here was waiting for it; otherwise it
                // stays silent on this page.
                const bool ours = m_awaitingRights;
                m_awaitingRights = false;
                if (refreshed) {
                    // Runs before the table reload, so that whatever it changes is already there
                    // when the rows are read.
                    rightsReloaded();
                    reload();
                } else if (ours && !message.isEmpty()) {
                    showTip(message);
                }
            });
    connect(&KPPurchaseManager::shareInstance().receipts(), &KPReceiptManager::confirmingPaymentChanged, this,
            [this] { reload(); });
}

KPStoreListController::~KPStoreListController()
{
    // Requests are made in the name of the page, so both managers are told to drop its requests;
    // buyPackage may have used either of them.
    if (m_page) {
        KPPurchaseManager::shareInstance().cancelNetworkRequest(m_page);
        KPPurchaseManager_SandBox::shareInstance().cancelNetworkRequest(m_page);
    }
}

void KPStoreListController::showTip(const QString& text)
{
    if (m_page)
        m_page->showTipMessage(text);
}

std::function<void(const QString&)> KPStoreListController::tipOnFailure()
{
    return [self = QPointer<KPStoreListController>(this)](const QString& message) {
        if (self)
            self->showTip(message);
    };
}

void KPStoreListController::reload()
{
    // Replies and signals can come while the page has no table or after it has gone; both cases
    // end quietly.
    if (m_page && m_page->tableView())
        m_page->tableView()->reloadData();
}

void KPStoreListController::requestContactInfo()
{
    QPointer<KPStoreListController> self(this);
    KPPurchaseManager::shareInstance().requestContactInfoWithWithVC(
        m_page, m_kind.contactType,
        [self](const KPContactInfoModel& contact) {
            if (!self)
                return;
            self->m_contactInfoModel = contact;
            if (self->m_page)
                self->m_page->refreshTableView();
            self->reload();
        },
        [self](const QString& message) {
            if (!self)
                return;
            // A failure leaves an earlier contact in place, so contactBtnAction can still dial it.
            // The page is refreshed as after a success.
            self->showTip(message);
            if (self->m_page)
                self->m_page->refreshTableView();
            self->reload();
        });
}

void KPStoreListController::hyperlinksBtnAction()
{
    KPStorePage::openAgreement(m_page);
}

void KPStoreListController::contactBtnAction()
{
    // Until a contact has been loaded there is no number, and the tap does nothing.
    if (m_contactInfoModel)
        KPStorePage::dial(m_contactInfoModel->phone, m_kind.dialRefusedText);
}

bool KPStoreListController::isSettling() const
{
    if (KPPurchaseManager::shareInstance().isPurchasing())
        return true;
    // A negative m_purchaseEndedAt means that no purchase has ended yet. The wait excludes its
    // end: a tap exactly kSettleMs after the purchase is let through.
    return m_purchaseEndedAt >= 0 && platform::Clock::now() - m_purchaseEndedAt < kSettleMs;
}

void KPStoreListController::buyPackage(qint64 row)
{
    // Drops a tap that comes before the packages are loaded or names a row outside the list.
    if (!m_returnModel || row < 0 || row >= m_returnModel->commodityArray.size())
        return;
    // Taps that reach the page while its purchase runs were meant for that one, and
    // so were those still queued when it ended.
    if (isSettling())
        return;
    // A reference into m_returnModel, which could be replaced while a purchase runs; the product
    // id is therefore copied into the request, and the callbacks don't use the reference.
    const KPVIPCommodityModel& package = m_returnModel->commodityArray.at(row);
    KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    QPointer<KPStoreListController> self(this);
    // What follows a purchase belongs to the store, not to the page: a page closed
    // meanwhile still leaves the new rights loaded and kept.
    auto succeeded = [self] {
        if (!self)
            return;
        // The settle wait starts and the next rights reload is claimed before purchased() runs, so
        // both already hold if it sets off more work.
        self->m_purchaseEndedAt = platform::Clock::now();
        self->m_awaitingRights = true;
        self->purchased();
    };
    // The store tells the failure on the page itself.
    auto failed = [self](const QString&) {
        if (self)
            self->m_purchaseEndedAt = platform::Clock::now();
    };

    // Comes before the log-in check, so this stage buys without a signed-in user and info may be
    // null. A missing passport is passed as an empty string, not as a null one.
    if (user.isReviewStage()) {
        KPPrePayRequestModel model;
        model.pay_method = QStringLiteral("ios_iap");
        model.passport = info && !info->reviewStagePassport().isNull() ? info->reviewStagePassport() : QStringLiteral("");
        model.commodity_id = package.productId;
        KPPurchaseManager_SandBox::shareInstance().requestVIPPurchase_SandBox(m_page, model, succeeded, failed);
        return;
    }

    // The call ends here without a purchase and keeps nothing of the chosen row itself.
    if (!user.isLogin()) {
        willOpenLogin();
        KPRouter::openLogin(m_page, 0);
        return;
    }
    KPPrePayRequestModel model;
    model.pay_method = QStringLiteral("ios_iap");
    // info is dereferenced without a check of its own, relying on the isLogin() test above.
    model.passport = info->passport;
    model.auth_token = info->authToken;
    model.commodity_id = package.productId;
    model.memo = QStringLiteral("");
    KPPurchaseManager::shareInstance().requestVIPPurchaseWithVC(m_page, model, succeeded, failed);
}

void KPStoreListController::bindRealAndFakePassport()
{
    // Both callbacks are empty: the outcome changes nothing on the page, and a failure isn't shown
    // by this controller.
    KPPurchaseManager_SandBox::shareInstance().requestBindPassport_SandBox(m_page, [] {}, [](const QString&) {});
}

void KPStoreListController::refreshPrivileges()
{
    QPointer<KPStoreListController> self(this);
    // m_page goes along as the requester, the same key the destructor uses to cancel.
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock(
        [self] {
            if (self)
                self->reload();
        },
        tipOnFailure(),
        m_page);
}

void KPStoreListController::refreshPrivileges_SandBox()
{
    // Without user info a null passport is passed on, unlike in buyPackage, which replaces it with
    // an empty one.
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    QPointer<KPStoreListController> self(this);
    KPPurchaseManager_SandBox::shareInstance().refreshPrivileges_SandBoxPassport(
        info ? info->reviewStagePassport() : QString(),
        [self] {
            if (self)
                self->reload();
        },
        tipOnFailure(),
        false, m_page);
}

void KPStoreListController::activateCardBtnAction()
{
    if (!m_page)
        return;
    // The page's type is set before the next screen opens, so it already holds when the user
    // returns: 3 on the way to the redeem-code screen, 1 on the way to the log-in.
    if (KPUser::shareInstance().isLogin()) {
        m_page->setType(3);
        KPRouter::openActivateCard(m_page, m_kind.activateCardSource);
    } else {
        m_page->setType(1);
        KPRouter::openLogin(m_page, 0);
    }
}

#include "moc_KPStoreListController.cpp"
