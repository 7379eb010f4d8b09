/*
 * Loads the VIP page's packages and hotline and runs the review-stage restore, keeping the
 * membership state the page shows in m_isVIP. A restore starts in restoreBtnAction(), which
 * settles the cases that need no request, and goes on in restorePurchaseWithLocalPassportBlock(),
 * which merges the reply into the rights held. Callbacks hold the controller through a QPointer
 * because the page, and the controller with it, may be gone when a reply arrives.
 */
#include "store/KPVIPListController.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "service/KPUser.h"
#include "store/KPStorePage.h"
#include "store/KPVIPListViewController.h"
#include "ui/KPRouter.h"

#include "platform/ui/lists/TableView.h"
#include "platform/ui/overlays/AlertView.h"

const QString KPVIPListController::kDialRefusedText = QStringLiteral("此设备不支持拨打电话或号码无效");

KPVIPListController::KPVIPListController(QObject* parent)
    : KPStoreListController({QStringLiteral("3"), kDialRefusedText, 0}, parent)
{
}

KPVIPListController::~KPVIPListController() = default;

// Only ever raises the flag: a reload that finds no membership does not take back what a purchase
// or restore has set.
void KPVIPListController::rightsReloaded()
{
    if (KPRights::isVIP())
        m_isVIP = true;
}

KPVIPListViewController* KPVIPListController::VIPListViewController() const
{
    // The cast holds because setVIPListViewController() is the only place here that sets the page,
    // and it takes this type.
    return static_cast<KPVIPListViewController*>(storePage());
}

void KPVIPListController::setVIPListViewController(KPVIPListViewController* page)
{
    setStorePage(page);
}

void KPVIPListController::requestVIPList()
{
    QPointer<KPVIPListController> self(this);
    KPPurchaseManager::shareInstance().requestVIPListWithWithVC(
        storePage(),
        [self](const KPVIPListPurchaseReturnModel& model) {
            if (!self)
                return;
            self->m_returnModel = model;
            // The hotline request also rebuilds the footer and rows, so the packages just stored
            // appear with it; the failure path has to rebuild the footer itself.
            self->requestContactInfo();
        },
        [self](const QString& message) {
            if (!self)
                return;
            self->showTip(message);
            if (self->storePage())
                self->storePage()->refreshTableView();
        });
}

void KPVIPListController::restoreBtnAction()
{
    KPUser& user = KPUser::shareInstance();
    const QString storePassport = KPPurchaseManager_SandBox::storePassport();
    QPointer<KPVIPListController> self(this);
    // The restore's bookkeeping, whoever is signed in.
    auto keep = [storePassport] {
        // Captures the passport by value and not the controller, so it depends on neither. It runs
        // after a successful reply even if no membership was found, and writes the passport only
        // when there is user info to hold it.
        KPPurchaseManager_SandBox::setIsRestored(true);
        KPUser& user = KPUser::shareInstance();
        if (!storePassport.isEmpty() && user.userInfo()) {
            user.userInfo()->passport_sandbox = storePassport;
            user.saveUserInfo();
        }
    };
    if (user.isLogin()) {
        if (KPRights::isVIP(user)) {
            showTip(QStringLiteral("恢复购买成功"));
            return;
        }
        if (storePassport.isEmpty()) {
            showTip(QStringLiteral("您尚未开通会员，请开通"));
            return;
        }
        restorePurchaseWithLocalPassportBlock([self, keep](bool restored) {
            keep();
            // Binding joins the restored purchase to the signed-in account, so the signed-out path
            // below leaves it out.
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
                KPRouter::openLogin(self->storePage(), 0);
        });
        alert->show();
        return;
    }
    restorePurchaseWithLocalPassportBlock([keep](bool) { keep(); });
}

void KPVIPListController::restorePurchaseWithLocalPassportBlock(std::function<void(bool)> completion)
{
    const QString storePassport = KPPurchaseManager_SandBox::storePassport();
    // Returns without calling completion; restoreBtnAction() has already dealt with an empty
    // passport before it gets here.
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
                // Works on a copy that is written back below. Held pids "1", "3" and one restored
                // "3" give the new "3" followed by "1". Only the first match is removed, and a
                // reply without a "3" leaves the held rights untouched.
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
            // Judged by m_isVIP and not by this reply alone, so a membership already shown counts
            // as restored too, both in the tip and for completion.
            self->showTip(self->m_isVIP ? QStringLiteral("恢复购买成功") : QStringLiteral("您尚未开通会员，请开通"));
            if (completion)
                completion(self->m_isVIP);
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        },
        storePage());
}

#include "moc_KPVIPListController.cpp"
