#include "store/KPCoinListController.h"

#include "service/KPUser.h"
#include "shell/KPRouter.h"
#include "store/KPCoinListViewController.h"
#include "store/KPPurchaseManager.h"
#include "store/KPPurchaseManager_SandBox.h"
#include "store/KPStorePage.h"

#include "platform/ui/TableView.h"

const QString KPCoinListController::kDialRefusedText = QStringLiteral("不是有效的电话号码");

KPCoinListController::KPCoinListController(QObject* parent) : QObject(parent) {}

KPCoinListController::~KPCoinListController()
{
    if (m_page) {
        KPPurchaseManager::shareInstance().cancelNetworkRequest(m_page);
        KPPurchaseManager_SandBox::shareInstance().cancelNetworkRequest(m_page);
    }
}

void KPCoinListController::showTip(const QString& text)
{
    if (m_page)
        m_page->showTipMessage(text);
}

void KPCoinListController::reload()
{
    if (m_page && m_page->tableView())
        m_page->tableView()->reloadData();
}

void KPCoinListController::requestCoinList()
{
    QPointer<KPCoinListController> self(this);
    KPPurchaseManager::shareInstance().requestCoinListWithWithVC(
        m_page,
        [self](const KPVIPListPurchaseReturnModel& model) {
            if (!self)
                return;
            self->m_returnModel = model;
            self->requestContactInfo();
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        });
}

void KPCoinListController::requestContactInfo()
{
    QPointer<KPCoinListController> self(this);
    KPPurchaseManager::shareInstance().requestContactInfoWithWithVC(
        m_page, QStringLiteral("4"),
        [self](const KPContactInfoModel& contact) {
            if (!self)
                return;
            self->m_contactInfoModel = contact;
            self->reload();
            if (self->m_page)
                self->m_page->refreshTableView();
        },
        [self](const QString& message) {
            if (!self)
                return;
            self->showTip(message);
            self->reload();
        });
}

void KPCoinListController::hyperlinksBtnAction()
{
    KPStorePage::openAgreement(m_page);
}

void KPCoinListController::contactBtnAction()
{
    if (m_contactInfoModel)
        KPStorePage::dial(m_contactInfoModel->phone, kDialRefusedText);
}

void KPCoinListController::buyBtnPressed(qint64 row)
{
    if (!m_returnModel || row < 0 || row >= m_returnModel->commodityArray.size())
        return;
    const KPVIPCommodityModel& package = m_returnModel->commodityArray.at(row);
    KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    QPointer<KPCoinListController> self(this);

    if (user.isReviewStage()) {
        KPPrePayRequestModel model;
        model.pay_method = QStringLiteral("ios_iap");
        model.passport = info && !info->reviewStagePassport().isNull() ? info->reviewStagePassport() : QStringLiteral("");
        model.commodity_id = package.productId;
        KPPurchaseManager_SandBox::shareInstance().requestVIPPurchase_SandBox(
            m_page, model,
            [self] {
                if (!self)
                    return;
                self->refreshPrivileges_SandBox();
                KPUser& user = KPUser::shareInstance();
                if (user.isLogin())
                    KPPurchaseManager_SandBox::shareInstance().requestBindPassport_SandBox(self->m_page, [] {},
                                                                                       [](const QString&) {});
                else if (user.userInfo())
                    KPPurchaseManager_SandBox::setStorePassport(user.userInfo()->reviewStagePassport());
            },
            [self](const QString& message) {
                if (self)
                    self->showTip(message);
            });
        return;
    }

    if (!user.isLogin()) {
        if (m_page)
            m_page->setType(1);
        KPRouter::openLogin(m_page, 0);
        return;
    }
    KPPrePayRequestModel model;
    model.pay_method = QStringLiteral("ios_iap");
    model.passport = info->passport;
    model.auth_token = info->authToken;
    model.commodity_id = package.productId;
    model.memo = QStringLiteral("");
    KPPurchaseManager::shareInstance().requestVIPPurchaseWithVC(
        m_page, model,
        [self] {
            if (self)
                self->refreshPrivileges();
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        });
}

void KPCoinListController::refreshPrivileges()
{
    QPointer<KPCoinListController> self(this);
    KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock(
        [self] {
            if (self)
                self->reload();
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        },
        m_page);
}

void KPCoinListController::refreshPrivileges_SandBox()
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    QPointer<KPCoinListController> self(this);
    KPPurchaseManager_SandBox::shareInstance().refreshPrivileges_SandBoxPassport(
        info ? info->reviewStagePassport() : QString(),
        [self] {
            if (self)
                self->reload();
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        },
        false, m_page);
}

void KPCoinListController::activateCardBtnAction()
{
    if (!m_page)
        return;
    if (KPUser::shareInstance().isLogin()) {
        m_page->setType(3);
        KPRouter::openActivateCard(m_page, 1);
    } else {
        m_page->setType(1);
        KPRouter::openLogin(m_page, 0);
    }
}
