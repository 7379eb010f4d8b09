#include "store/KPVIPListController.h"

#include "service/KPUser.h"
#include "shell/KPRouter.h"
#include "store/KPPurchaseManager.h"
#include "store/KPPurchaseManager_SandBox.h"
#include "store/KPStorePage.h"
#include "store/KPVIPListViewController.h"

#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"

const QString KPVIPListController::kDialRefusedText = QStringLiteral("此设备不支持拨打电话或号码无效");

KPVIPListController::KPVIPListController(QObject* parent) : QObject(parent) {}

KPVIPListController::~KPVIPListController()
{
    if (m_page) {
        KPPurchaseManager::shareInstance().cancelNetworkRequest(m_page);
        KPPurchaseManager_SandBox::shareInstance().cancelNetworkRequest(m_page);
    }
}

void KPVIPListController::showTip(const QString& text)
{
    if (m_page)
        m_page->showTipMessage(text);
}

void KPVIPListController::reload()
{
    if (m_page && m_page->tableView())
        m_page->tableView()->reloadData();
}

void KPVIPListController::requestVIPList()
{
    QPointer<KPVIPListController> self(this);
    KPPurchaseManager::shareInstance().requestVIPListWithWithVC(
        m_page,
        [self](const KPVIPListPurchaseReturnModel& model) {
            if (!self)
                return;
            self->m_returnModel = model;
            self->requestContactInfo();
        },
        [self](const QString& message) {
            if (!self)
                return;
            self->showTip(message);
            if (self->m_page)
                self->m_page->refreshTableView();
        });
}

void KPVIPListController::requestContactInfo()
{
    QPointer<KPVIPListController> self(this);
    KPPurchaseManager::shareInstance().requestContactInfoWithWithVC(
        m_page, QStringLiteral("3"),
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
            self->showTip(message);
            if (self->m_page)
                self->m_page->refreshTableView();
            self->reload();
        });
}

void KPVIPListController::hyperlinksBtnAction()
{
    KPStorePage::openAgreement(m_page);
}

void KPVIPListController::contactBtnAction()
{
    if (m_contactInfoModel)
        KPStorePage::dial(m_contactInfoModel->phone, kDialRefusedText);
}

void KPVIPListController::buyBtnPressed(qint64 row)
{
    if (!m_returnModel || row < 0 || row >= m_returnModel->commodityArray.size())
        return;
    const KPVIPCommodityModel& package = m_returnModel->commodityArray.at(row);
    KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    QPointer<KPVIPListController> self(this);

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
                self->m_isVIP = true;
                self->refreshPrivileges_SandBox();
                KPUser& user = KPUser::shareInstance();
                if (user.isLogin())
                    self->bindRealAndFakePassport();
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
            if (!self)
                return;
            self->m_isVIP = true;
            self->refreshPrivileges();
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        });
}

void KPVIPListController::bindRealAndFakePassport()
{
    KPPurchaseManager_SandBox::shareInstance().requestBindPassport_SandBox(m_page, [] {}, [](const QString&) {});
}

void KPVIPListController::refreshPrivileges()
{
    QPointer<KPVIPListController> self(this);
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

void KPVIPListController::refreshPrivileges_SandBox()
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    QPointer<KPVIPListController> self(this);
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

void KPVIPListController::restoreBtnAction()
{
    KPUser& user = KPUser::shareInstance();
    const QString storePassport = KPPurchaseManager_SandBox::storePassport();
    QPointer<KPVIPListController> self(this);
    // The restore's bookkeeping, whoever is signed in.
    auto keep = [storePassport] {
        KPPurchaseManager_SandBox::setIsRestored(true);
        KPUser& user = KPUser::shareInstance();
        if (!storePassport.isEmpty() && user.userInfo()) {
            user.userInfo()->passport_sandbox = storePassport;
            user.saveUserInfo();
        }
    };
    if (user.isLogin()) {
        if (user.isVIP()) {
            showTip(QStringLiteral("恢复购买成功"));
            return;
        }
        if (storePassport.isEmpty()) {
            showTip(QStringLiteral("您尚未开通会员，请开通"));
            return;
        }
        restorePurchaseWithLocalPassportBlock([self, keep](bool restored) {
            keep();
            if (self && restored)
                self->bindRealAndFakePassport();
        });
        return;
    }
    if (storePassport.isEmpty()) {
        auto* alert = new platform::AlertView(QStringLiteral("提示"), QStringLiteral("登录后可跨设备恢复购买"));
        alert->setCancelButton(QStringLiteral("取消"));
        alert->addButton(QStringLiteral("确定"), [self] {
            if (self)
                KPRouter::openLogin(self->m_page, 0);
        });
        alert->show();
        return;
    }
    restorePurchaseWithLocalPassportBlock([keep](bool) { keep(); });
}

void KPVIPListController::restorePurchaseWithLocalPassportBlock(std::function<void(bool)> completion)
{
    const QString storePassport = KPPurchaseManager_SandBox::storePassport();
    if (storePassport.isEmpty())
        return;
    QPointer<KPVIPListController> self(this);
    KPPurchaseManager_SandBox::shareInstance().restorePurchaseWithPassportWithoutOverrideLocal(
        storePassport,
        [self, completion](const QList<KPPrivileges>& rights) {
            if (!self)
                return;
            KPPurchaseManager_SandBox& sandbox = KPPurchaseManager_SandBox::shareInstance();
            QList<KPPrivileges> held = sandbox.privileges_sandbox();
            QList<KPPrivileges> restored;
            for (const KPPrivileges& right : rights) {
                if (right.pid == QLatin1String("3"))
                    restored.append(right);
            }
            // The membership held goes only for one found.
            if (!restored.isEmpty()) {
                for (qsizetype i = 0; i < held.size(); ++i) {
                    if (held.at(i).pid == QLatin1String("3")) {
                        held.removeAt(i);
                        break;
                    }
                }
                for (const KPPrivileges& right : restored)
                    held.prepend(right);
                self->m_isVIP = true;
                sandbox.setPrivileges_sandbox(held);
                self->reload();
            }
            self->showTip(self->m_isVIP ? QStringLiteral("恢复购买成功") : QStringLiteral("您尚未开通会员，请开通"));
            if (completion)
                completion(self->m_isVIP);
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        },
        m_page);
}

void KPVIPListController::activateCardBtnAction()
{
    if (!m_page)
        return;
    if (KPUser::shareInstance().isLogin()) {
        m_page->setType(3);
        KPRouter::openActivateCard(m_page, 0);
    } else {
        m_page->setType(1);
        KPRouter::openLogin(m_page, 0);
    }
}
