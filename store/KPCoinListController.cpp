/*
 * Fetches the coin packages and then the hotline, building on KPStoreListController, which the
 * constructor sets up for this page. The reply is kept in the inherited m_returnModel, from which
 * the page builds its package rows.
 */
#include "store/KPCoinListController.h"

#include "purchase/KPPurchaseManager.h"
#include "store/KPCoinListViewController.h"

const QString KPCoinListController::kDialRefusedText = QStringLiteral("不是有效的电话号码");

KPCoinListController::KPCoinListController(QObject* parent)
    : KPStoreListController({QStringLiteral("4"), kDialRefusedText, 1}, parent)
{
}

KPCoinListController::~KPCoinListController() = default;

KPCoinListViewController* KPCoinListController::CoinListViewController() const
{
    // The cast is unchecked: it holds as long as the page was set through
    // setCoinListViewController.
    return static_cast<KPCoinListViewController*>(storePage());
}

void KPCoinListController::setCoinListViewController(KPCoinListViewController* page)
{
    setStorePage(page);
}

void KPCoinListController::willOpenLogin()
{
    // Type 1 makes the page's next viewWillAppear rebuild its footer and rows.
    if (storePage())
        storePage()->setType(1);
}

void KPCoinListController::requestCoinList()
{
    QPointer<KPCoinListController> self(this);
    KPPurchaseManager::shareInstance().requestCoinListWithWithVC(
        storePage(),
        [self](const KPVIPListPurchaseReturnModel& model) {
            if (!self)
                return;
            self->m_returnModel = model;
            // Reached on success alone: a failed package request ends in a tip, without asking for
            // the hotline from here.
            self->requestContactInfo();
        },
        [self](const QString& message) {
            if (self)
                self->showTip(message);
        });
}

#include "moc_KPCoinListController.cpp"
