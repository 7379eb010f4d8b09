/*
 * Turns the taps of the film purchase page into a coin exchange or a change of page. buyBtnAction
 * compares price and balance through the page, builds one request model and sends it to the
 * ordinary or the review-stage store; both report through the same two callbacks, which have the
 * page redraw itself as success or failure.
 */
#include "store/KPMoviePurchaseController.h"

#include "purchase/KPPurchaseManager.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "store/KPMoviePurchaseVC.h"
#include "store/KPStorePage.h"
#include "ui/KPRouter.h"

#include "platform/ui/controllers/NavigationController.h"

KPMoviePurchaseController::KPMoviePurchaseController(QObject* parent) : QObject(parent) {}

KPMoviePurchaseController::~KPMoviePurchaseController()
{
    KPPurchaseManager::shareInstance().cancelNetworkRequest(m_moviePurchaseVC);
}

void KPMoviePurchaseController::buyBtnAction()
{
    KPMoviePurchaseVC* page = m_moviePurchaseVC;
    if (!page)
        return;
    // Too few coins end the method here, with the coin page opened and no request made.
    if (!page->canAfford()) {
        KPRouter::openCoins(page, 2);
        return;
    }
    KPUser& user = KPUser::shareInstance();
    const auto info = user.userInfo();
    KPPrePayRequestModel model;
    model.pay_method = QStringLiteral("f_coin");
    model.commodity_id = page->UIModel().commodity_id;
    // The callbacks hold the page weakly, so an answer that arrives after it has gone redraws
    // nothing.
    QPointer<KPMoviePurchaseVC> screen(page);
    auto shown = [screen] {
        if (screen)
            screen->reDrawCurrentView(true);
    };
    auto failed = [screen](const QString& message) {
        if (screen)
            screen->reDrawCurrentView(false, message);
    };
    // The store reloads the rights after the exchange, whatever becomes of this page.
    if (user.isReviewStage()) {
        // This path sends the review-stage passport and leaves auth_token and memo unset; the
        // return keeps the ordinary purchase from being sent as well.
        model.passport = info->reviewStagePassport();
        KPPurchaseManager_SandBox::shareInstance().requestMoviePurchase_SandBox(page, model, shown, failed,
                                                                                page->UIModel().aid);
        return;
    }
    model.passport = info->passport;
    model.auth_token = info->authToken;
    model.memo = QString();
    KPPurchaseManager::shareInstance().requestMoviePurchaseWithVC(page, model, shown, failed, page->UIModel().aid);
}

void KPMoviePurchaseController::vipBtnAction()
{
    if (m_moviePurchaseVC)
        KPRouter::openVip(m_moviePurchaseVC, 0);
}

void KPMoviePurchaseController::hyperlinksBtnAction()
{
    if (m_moviePurchaseVC)
        KPStorePage::openAgreement(m_moviePurchaseVC);
}

void KPMoviePurchaseController::playBtnAction()
{
    KPMoviePurchaseVC* page = m_moviePurchaseVC;
    if (!page)
        return;
    // Runs before the pop, because the function is kept by the page, which may not outlive leaving
    // the stack. An empty std::function must be skipped, since calling it would throw.
    if (page->playRequested())
        page->playRequested()();
    if (page->navigationController())
        page->navigationController()->popViewController(true);
}

#include "moc_KPMoviePurchaseController.cpp"
