/*
 * Handles what a user can pay for or redeem: store packages, films exchanged for coins and card
 * codes, with the reload of rights. A package goes from the prepay request through onPrepaid, the
 * wrapper's payment and onPaid to the delivery of its receipt; m_purchase holds it throughout and
 * endPurchase is its one way out. Payments that answer no running purchase enter at onUnclaimed.
 * Film and card requests are sent once; when their answer is lost, the outcome is read from the
 * bought films or from the growth of the rights. Callbacks hold QPointers, since screens and
 * services can go before a reply comes.
 */
#include "purchase/KPPurchaseManager.h"

#include "purchase/KPInAppPurchaseWrapper.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPReceiptManager.h"
#include "purchase/KPStoreReplyReading.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPReplyRecords.h"
#include "service/KPUser.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/net/OperationQueue.h"

#include <QJsonObject>

#include <algorithm>
#include <iterator>

using namespace KPStoreReplyReading;

namespace {

// Set as the object name of the clients made here, so that cancelNetworkRequest can tell them from
// other clients under the same owner.
constexpr char kClientName[] = "KPPurchaseManager";

// The client of a request that moves money: the network stack never sends it twice.
KPAFDataSource* sentOnce(KPAFDataSource* client)
{
    client->setSendsRequestsAtMostOnce(true);
    return client;
}

// A request that failed this way may have reached the service and been carried out.
bool isAnswerUnknown(const platform::Error& error)
{
    // Something came back but could not be read as JSON, so the request did get an answer.
    if (error.domain() == QLatin1String(platform::ErrorDomain::kJSONReading))
        return true;
    if (error.domain() != QLatin1String(platform::ErrorDomain::kURL))
        return false;
    // The first two can strike after the request has left, the other two once bytes have come
    // back. Any other code is taken as not carried out, and the callers report a plain failure
    // without checking further.
    switch (error.code()) {
    case platform::URLError::kTimedOut:
    case platform::URLError::kNetworkConnectionLost:
    case platform::URLError::kCannotParseResponse:
    case platform::URLError::kCannotDecodeContentData:
        return true;
    default:
        return false;
    }
}

// A reply that arrived whole but is no answer of the service's.
bool isEnvelope(const QJsonValue& reply)
{
    // True for an object with a status key, whatever its value. The callers treat false like a
    // lost answer, not like a refusal.
    return reply.isObject() && reply.toObject().contains(QLatin1String("status"));
}

// Gives an unreadable reply the form of a network error, so it can go down the same confirm path;
// its text is what the user sees if the check finds nothing done.
platform::Error malformedReply()
{
    return platform::Error(QString::fromLatin1(platform::ErrorDomain::kURL), platform::URLError::kCannotParseResponse);
}

// 24 x 60 x 60 x 1000 milliseconds.
constexpr qint64 kDayMs = 86400000;
// With the page limit below, findBoughtFilm asks for at most 10 x 50 = 500 films.
constexpr int kBoughtFilmsPageSize = 50;
constexpr int kBoughtFilmsPages = 10;

// What a card granted, read from the growth of the rights between before and after:
// days of membership from the later of its old end and sentAtMs, coins counted, any
// right that was not there.
QList<KPActivateCardInfoModel> grownRights(const QList<KPPrivileges>& before, const QList<KPPrivileges>& after,
                                           qint64 sentAtMs)
{
    // Only growth is listed: a right that shrank, stayed the same or vanished adds nothing, so an
    // empty result means that no grant can be seen.
    QList<KPActivateCardInfoModel> grown;
    for (const KPPrivileges& now : after) {
        const auto was = std::find_if(before.begin(), before.end(),
                                      [&now](const KPPrivileges& right) { return right.pid == now.pid; });
        const bool existed = was != before.end();
        KPActivateCardInfoModel item;
        item.privilegesId = now.pid;
        item.name = now.name;
        // Membership is measured by its end, in milliseconds since the epoch like sentAtMs.
        if (now.pid == QLatin1String("3")) {
            const qint64 end = now.time.toLongLong();
            const qint64 oldEnd = existed ? was->time.toLongLong() : 0;
            // A right that was not there before counts as having ended at 0, so any positive end
            // is growth.
            if (end <= oldEnd)
                continue;
            // Counting starts at sentAtMs when the old membership had lapsed, or the lapsed days
            // would count as granted. Sent on day 100 with an old end on day 90 and a new end on
            // day 130, the card gave 30 days, not 40; with an old end on day 110 and a new one on
            // day 140 it also gave 30.
            const qint64 days = qRound64(double(end - std::max(oldEnd, sentAtMs)) / double(kDayMs));
            // Growth of six hours rounds to 0 days and is shown as 1, so a grant never reads as
            // nothing.
            item.amount = QString::number(std::max<qint64>(1, days));
            item.unit = QStringLiteral("天");
            if (item.name.isEmpty())
                item.name = QStringLiteral("VIP会员");
        } else if (now.pid == QLatin1String("4")) {
            const qint64 count = now.count.toLongLong();
            const qint64 oldCount = existed ? was->count.toLongLong() : 0;
            // 120 coins before and 150 after make a grant of 30; spending alone gives no entry.
            if (count <= oldCount)
                continue;
            item.amount = QString::number(count - oldCount);
            item.unit = QStringLiteral("个");
            if (item.name.isEmpty())
                item.name = QStringLiteral("影币");
        } else if (existed) {
            // Other rights have no amount to compare, so one held before is skipped, and a new one
            // is listed by id and name with amount and unit left unset.
            continue;
        }
        grown.append(item);
    }
    return grown;
}

// The rights of passport asked for again after the delay of the given try.
void refreshLater(const QString& passport, std::size_t attempt)
{
    // attempt is the index into the delays, so the table's length is also the number of tries.
    if (attempt >= std::size(KPPurchaseManager::kRefreshRetryDelays))
        return;
    platform::Dispatch::after(KPPurchaseManager::kRefreshRetryDelays[attempt], &KPPurchaseManager::shareInstance(),
                              [passport, attempt] {
                                  KPUser& user = KPUser::shareInstance();
                                  // The user may have logged out or changed accounts during the
                                  // delay; the retries then stop, as they were meant for the old
                                  // account.
                                  if (!user.isLogin() || user.userInfo()->passport != passport)
                                      return;
                                  // Only a failure schedules the next try, with the next delay; a
                                  // success ends the chain.
                                  KPPurchaseManager::shareInstance().refreshPrivilegesSuccessBlock(
                                      {}, [passport, attempt](const QString&) { refreshLater(passport, attempt + 1); });
                              });
}

}  // namespace

const QString KPPurchaseManager::kPurchaseBusyText = QStringLiteral("上一笔支付正在进行，请稍候");
// Reaches the caller through the failure block: a deferred payment ends the purchase without a
// credit.
const QString KPPurchaseManager::kDeferredText = QStringLiteral("购买请求已提交，等待批准，批准后自动到账");
// Used where an exchange or a card may have gone through, so that the user does not take it for a
// refusal and pay again.
const QString KPPurchaseManager::kUnknownOutcomeText = QStringLiteral("暂时无法确认兑换结果，请稍后查看");

KPPurchaseManager::KPPurchaseManager() : m_wrapper(KPInAppPurchaseWrapper::shareInstance())
{
    // The wrapper is a service of its own and keeps these blocks, so each checks that the manager
    // still exists.
    QPointer<KPPurchaseManager> self(this);
    m_wrapper.setUnclaimedTransactionBlock(
        [self](const QString& receipt, const platform::PaymentTransaction& transaction) {
            if (self)
                self->onUnclaimed(receipt, transaction);
        });
    // The failed transaction will bring no payment, so the record kept for its order can go.
    m_wrapper.setUnclaimedFailureBlock([self](const platform::PaymentTransaction& transaction) {
        if (self)
            self->dropUnpaidOrder(transaction.payment.applicationUsername);
    });
    // A credit, also of a receipt sent again, is followed by the reload of the rights
    // of the store that sold it; a device without a passport got one with the credit,
    // which the record holds now.
    m_receipts = std::make_unique<KPReceiptManager>(
        m_wrapper, [self](const KPReceiptRequestModel& receipt, std::function<void()> done) {
            if (!self) {
                // done runs on this path too, so that whoever waits for the reload is not left
                // waiting.
                done();
                return;
            }
            const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
            const QString passport =
                receipt.sandbox && receipt.passport.isEmpty() && info ? info->passport_sandbox : receipt.passport;
            self->reloadRights(receipt.sandbox, passport, std::move(done));
        });
    // Forwards to m_receipts, so it has to come after that is created.
    registerNetWorkHandler();
}

KPPurchaseManager::~KPPurchaseManager() = default;

KPPurchaseManager& KPPurchaseManager::shareInstance()
{
    return platform::Services::get<KPPurchaseManager>();
}

void KPPurchaseManager::startTransactionObserver()
{
    // Before the queue reports anything: what it still holds is known now.
    QStringList open = m_wrapper.openOrderReferences();
    // The running purchase may not have a transaction in the queue yet, so its order is added by
    // hand to the ones that count as open.
    if (m_purchase)
        open.append(m_purchase->order_sn);
    m_receipts->sweep(open);
    m_wrapper.startTransactionObserver();
}

void KPPurchaseManager::dropUnpaidOrder(const QString& order_sn)
{
    // The running purchase is left out because its own failed block, set in onPrepaid, removes the
    // record.
    if (!m_purchase || m_purchase->order_sn != order_sn)
        m_receipts->dropUnpaid(order_sn);
}

void KPPurchaseManager::removeTransactionObserver()
{
    m_wrapper.removeTransactionObserver();
}

KPAFDataSource* KPPurchaseManager::clientFor(QObject* owner)
{
    // Without an owner the client belongs to the manager, which suits requests whose answer must
    // be handled even after the screen has closed.
    KPAFDataSource* client = KPAFDataSource::transient(owner ? owner : this);
    client->setObjectName(QLatin1String(kClientName));
    return client;
}

void KPPurchaseManager::cancelNetworkRequest(QObject* owner)
{
    if (!owner)
        return;
    // Searches only the owner's direct children. The prepay, film exchange and bought-film
    // requests are made under the manager, so leaving a screen does not cancel them.
    const auto clients = owner->findChildren<KPAFDataSource*>(QLatin1String(kClientName), Qt::FindDirectChildrenOnly);
    for (KPAFDataSource* client : clients)
        client->operationQueue()->cancelAllOperations();
}

void KPPurchaseManager::registerNetWorkHandler()
{
    m_receipts->registerNetWorkHandler();
}

// --- offers and hotline

void KPPurchaseManager::requestWithLoading(KPViewController* vc, const QString& url,
                                           std::function<void(const QJsonObject& data)> onData, FailureBlock failure)
{
    // The screen may close before the answer comes; the pointer then reads null and only the
    // hiding of the loading view is skipped.
    QPointer<KPViewController> screen(vc);
    if (vc)
        vc->showLoadingView(QStringLiteral("加载中..."));
    // Only a reply read as an answer is stored.
    clientFor(vc)->GET(
        url, {}, platform::CachePolicy::ReloadIgnoringLocalCacheData,
        [](const QJsonValue& reply) { return statusOf(reply) == 200; },
        [screen, onData, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (screen)
                screen->hideLoadingView();
            if (statusOf(reply) != 200) {
                call(failure, statusTextOf(reply));
                return;
            }
            // Called without a check for an empty function, so a caller must pass one; both
            // callers here do.
            onData(dataOf(reply));
        },
        [screen, failure](platform::RequestOperation*, const platform::Error& error) {
            if (screen)
                screen->hideLoadingView();
            call(failure, errorText(error));
        });
}

void KPPurchaseManager::requestList(KPViewController* vc, const QString& url, ListBlock success, FailureBlock failure)
{
    // The VIP and coin lists share this path and differ only in their address; both replies carry
    // the offers under commodities.
    requestWithLoading(
        vc, url,
        [success](const QJsonObject& data) {
            call(success, KPVIPListPurchaseReturnModel(KPJson::array(data, QLatin1StringView("commodities"))));
        },
        std::move(failure));
}

void KPPurchaseManager::requestVIPListWithWithVC(KPViewController* vc, ListBlock success, FailureBlock failure)
{
    requestList(vc, KPProxyProtocol::userVIPPurchaseList(), std::move(success), std::move(failure));
}

void KPPurchaseManager::requestCoinListWithWithVC(KPViewController* vc, ListBlock success, FailureBlock failure)
{
    requestList(vc, KPProxyProtocol::userCoinPurchaseList(), std::move(success), std::move(failure));
}

void KPPurchaseManager::requestContactInfoWithWithVC(KPViewController* vc, const QString& privilege_id,
                                                     ContactBlock success, FailureBlock failure)
{
    requestWithLoading(
        vc, KPProxyProtocol::userContactInfo(privilege_id),
        [success](const QJsonObject& data) {
            call(success, KPContactInfoModel(KPJson::object(data, QLatin1StringView("contact"))));
        },
        std::move(failure));
}

// --- package purchase

void KPPurchaseManager::requestVIPPurchaseWithVC(KPViewController* vc, const KPPrePayRequestModel& model,
                                                 SuccessBlock success, FailureBlock failure)
{
    // false selects the regular store: its prepay address, the mark on the saved order and, later,
    // the rights that are reloaded.
    purchasePackage(vc, model, false, std::move(success), std::move(failure));
}

void KPPurchaseManager::purchasePackage(KPViewController* vc, const KPPrePayRequestModel& model, bool sandbox,
                                        SuccessBlock success, FailureBlock failure)
{
    // m_purchase covers the prepay and receipt stages, in which the wrapper has no payment of this
    // purchase; isPurchasing covers a payment started on the wrapper directly. The refusal answers
    // the new caller only and leaves the running purchase alone.
    if (m_purchase || m_wrapper.isPurchasing()) {
        if (vc)
            vc->showTipMessage(kPurchaseBusyText);
        call(failure, kPurchaseBusyText);
        return;
    }
    m_userViewController = vc;
    // Set before the model is checked, because endPurchase does nothing without it and the refusal
    // below would reach neither the screen nor the caller.
    m_purchase = Purchase{vc, model, sandbox, {}, std::move(success), std::move(failure)};
    if (model.commodity_id.isEmpty()) {
        endPurchase(false, QStringLiteral("商品信息有误，请刷新后重试"));
        return;
    }
    showLock(QStringLiteral("生成支付订单..."));
    QPointer<KPPurchaseManager> self(this);
    // Sent under the manager so that a closed screen does not lose the order, and only once
    // because a repeat could create a second order.
    sentOnce(clientFor(nullptr))
        ->GET(
            sandbox ? model.urlFromModel_Sandbox() : model.urlFromModel(),
            [self](platform::RequestOperation*, const QJsonValue& reply) {
                if (!self)
                    return;
                if (statusOf(reply) != 200) {
                    self->endPurchase(false, statusTextOf(reply));
                    return;
                }
                self->onPrepaid(KPJson::text(dataOf(reply), QLatin1StringView("order_sn")));
            },
            [self, sandbox](platform::RequestOperation*, const platform::Error& error) {
                if (self)
                    self->endPurchase(false, sandbox ? error.localizedDescription() : errorText(error));
            });
}

void KPPurchaseManager::showLock(const QString& text)
{
    // The screen gets the text if it is still there; the signal goes out regardless. endPurchase
    // sends an empty text to mark the end.
    if (m_purchase && m_purchase->screen)
        m_purchase->screen->showLockScreenLoadingView(text);
    emit purchaseProgress(text);
}

void KPPurchaseManager::onPrepaid(const QString& order_sn)
{
    if (!m_purchase)
        return;
    // The number becomes the key of the saved order and travels with the payment, and onUnclaimed
    // ignores a payment whose number fails this same test. So a bad one stops here, before
    // anything is paid.
    if (!KPReceiptRequestModel::isValidOrderNumber(order_sn)) {
        endPurchase(false, QStringLiteral("订单生成失败，请稍后重试"));
        return;
    }
    // From here on dropUnpaidOrder and startTransactionObserver can recognise the order as the
    // running one.
    m_purchase->order_sn = order_sn;
    // The order is on disk before any money moves, so a payment that outlives this
    // process still finds its buyer.
    KPReceiptRequestModel order;
    order.order_sn = order_sn;
    order.passport = m_purchase->model.passport;
    order.commodity_id = m_purchase->model.commodity_id;
    order.sandbox = m_purchase->sandbox;
    // Without the record, a payment that arrives after a restart could only be matched to whoever
    // is logged in then, so a failed write ends the purchase before it is paid.
    if (!saveReceiptModel(order)) {
        endPurchase(false, QStringLiteral("无法保存订单，请检查存储空间后重试"));
        return;
    }
    showLock(QStringLiteral("连接AppStore..."));
    QPointer<KPPurchaseManager> self(this);
    // The order number goes along as the order reference and comes back in the payment's
    // applicationUsername, which is how a later report finds this record.
    const bool started = m_wrapper.purchaseProduct(
        order.commodity_id, order_sn,
        [self](const QString& receipt, const platform::PaymentTransaction& transaction) {
            if (self)
                self->onPaid(receipt, transaction);
        },
        [self, order](const QString& message) {
            if (!self)
                return;
            // Nothing was paid, so the record is no longer needed. The order is captured by value
            // because m_purchase is gone after endPurchase.
            self->deleteReceiptModel(order);
            self->endPurchase(false, message);
        },
        [self] {
            if (self)
                self->showLock(QStringLiteral("支付中..."));
        },
        [](const QString&) {},
        [self](const platform::PaymentTransaction&) {
            // The record stays on disk here, unlike after a failure: the approved payment comes in
            // later through onUnclaimed, which reads the buyer from it.
            if (self)
                self->endPurchase(false, kDeferredText);
        });
    // When the wrapper refuses, none of the blocks above will run, so the record and the purchase
    // are cleared here.
    if (!started) {
        deleteReceiptModel(order);
        endPurchase(false, kPurchaseBusyText);
    }
}

void KPPurchaseManager::onPaid(const QString& receipt, const platform::PaymentTransaction& transaction)
{
    KPReceiptManager::probe("paid");
    // Without a running purchase there is no buyer at hand, so the payment is handled by its order
    // number alone.
    if (!m_purchase) {
        onUnclaimed(receipt, transaction);
        return;
    }
    KPReceiptRequestModel model;
    // Starting from the archived record keeps the fields that are not set below; the rest comes
    // from the purchase and the transaction.
    if (std::optional<KPReceiptRequestModel> archived = m_receipts->archived(m_purchase->order_sn))
        model = *archived;
    model.order_sn = m_purchase->order_sn;
    model.passport = m_purchase->model.passport;
    model.sandbox = m_purchase->sandbox;
    model.commodity_id = transaction.payment.productIdentifier;
    model.receipt_data = receipt;
    model.transaction_id = transaction.transactionIdentifier;
    // A failed write leaves the transaction unfinished in the platform's queue, which
    // then still holds the payment.
    saveReceiptModel(model);
    // The wrapper has already let go of the payment at this point; m_purchase is what still keeps
    // a second purchase out until the receipt is dealt with.
    showLock(QStringLiteral("验证支付凭证..."));
    QPointer<KPPurchaseManager> self(this);
    // The purchase tells its own end, the credit too.
    m_receipts->deliver(
        model,
        [self] {
            if (self)
                self->endPurchase(true, QString());
        },
        [self](const QString& message) {
            // The saved receipt is not deleted here, unlike after a failed payment, because this
            // one has been paid.
            if (self)
                self->endPurchase(false, message);
        },
        true);
}

void KPPurchaseManager::endPurchase(bool succeeded, const QString& message)
{
    if (!m_purchase)
        return;
    // Moved out and cleared before anything is called, so a block may start the next purchase at
    // once, and a second call for the same purchase returns above.
    Purchase purchase = std::move(*m_purchase);
    m_purchase.reset();
    if (KPViewController* screen = purchase.screen) {
        screen->hideLockScreenLoadingView();
        screen->showTipMessage(succeeded ? QStringLiteral("支付成功授权成功") : message);
    }
    emit purchaseProgress(QString());
    if (succeeded) {
        // Runs before the success block, so the passport is taken care of by the time the caller
        // goes on.
        if (purchase.sandbox)
            keepDevicePassport();
        call(purchase.success);
    } else {
        call(purchase.failure, message);
    }
}

void KPPurchaseManager::keepDevicePassport()
{
    KPUser& user = KPUser::shareInstance();
    // A logged-in user gets the device's passport bound to the account; otherwise it is put into
    // the store's own keeping. The result of the binding is ignored, as the purchase has already
    // succeeded.
    if (user.isLogin())
        KPPurchaseManager_SandBox::shareInstance().requestBindPassport_SandBox(
            nullptr, [] {}, [](const QString&) {});
    else if (user.userInfo())
        KPPurchaseManager_SandBox::setStorePassport(user.userInfo()->reviewStagePassport());
}

// --- receipts

void KPPurchaseManager::onUnclaimed(const QString& receipt, const platform::PaymentTransaction& transaction)
{
    KPReceiptManager::probe("paid");
    const QString order_sn = transaction.payment.applicationUsername;
    // A payment without an order of ours cannot be credited to anyone; the platform
    // keeps it unfinished.
    if (!KPReceiptRequestModel::isValidOrderNumber(order_sn))
        return;
    KPReceiptRequestModel model;
    // The record names the buyer the order was made for, who need not be the user logged in now.
    if (std::optional<KPReceiptRequestModel> archived = m_receipts->archived(order_sn)) {
        model = *archived;
    } else {
        // No record names the buyer, so the current session is taken, and its review stage decides
        // which store and which passport apply.
        KPUser& user = KPUser::shareInstance();
        model.order_sn = order_sn;
        model.sandbox = user.isReviewStage();
        if (user.userInfo())
            model.passport = model.sandbox ? user.userInfo()->reviewStagePassport() : user.userInfo()->passport;
        // The regular store needs a login to credit; this returns before anything is saved or
        // delivered.
        if (!model.sandbox && !user.isLogin())
            return;
    }
    model.receipt_data = receipt;
    model.transaction_id = transaction.transactionIdentifier;
    // An archived commodity id wins over the transaction's product; the product only fills a gap.
    if (model.commodity_id.isEmpty())
        model.commodity_id = transaction.payment.productIdentifier;
    saveReceiptModel(model);
    // Nobody is waiting for this payment, so the blocks are empty. If it cannot be sent now, the
    // record saved above still holds the receipt.
    if (KPReceiptManager::canSendNow(model))
        m_receipts->deliver(model, {}, {});
}

void KPPurchaseManager::validateReceipt(const KPReceiptRequestModel& model, SuccessBlock success,
                                        FailureBlock failure)
{
    m_receipts->deliver(model, std::move(success), std::move(failure));
}

bool KPPurchaseManager::saveReceiptModel(const KPReceiptRequestModel& model)
{
    return m_receipts->save(model);
}

void KPPurchaseManager::deleteReceiptModel(const KPReceiptRequestModel& model)
{
    m_receipts->remove(model);
}

// --- film exchange, film offers, bought films, cards, rights

void KPPurchaseManager::reloadRights(bool sandbox, const QString& sandboxPassport, std::function<void()> done)
{
    QPointer<KPPurchaseManager> self(this);
    // done runs on every path and says only that the reload is over; whether it worked is told by
    // the signal that follows.
    auto ended = [self, done](bool refreshed, const QString& message) {
        call(done);
        if (self)
            emit self->rightsReloaded(refreshed, message);
    };
    // The passport argument counts only for the sandbox; the regular branch uses the session's
    // own.
    if (sandbox) {
        KPPurchaseManager_SandBox::shareInstance().refreshPrivileges_SandBoxPassport(
            sandboxPassport, [ended] { ended(true, QString()); },
            [ended](const QString& message) { ended(false, message); }, false);
    } else if (KPUser::shareInstance().isLogin()) {
        refreshPrivilegesSuccessBlock([ended] { ended(true, QString()); },
                                      [ended](const QString& message) { ended(false, message); });
    } else {
        // Without a login there are no rights to ask for. The empty message marks this apart from
        // an error with a text.
        ended(false, QString());
    }
}

void KPPurchaseManager::exchangeFilm(KPViewController* vc, const QString& url, bool sandbox,
                                     const QString& sandboxPassport, SuccessBlock success, FailureBlock failure,
                                     const QString& aid)
{
    QPointer<KPViewController> screen(vc);
    if (vc)
        vc->showLockScreenLoadingView(QStringLiteral("正在购买..."));
    auto unlock = [screen] {
        if (screen)
            screen->hideLockScreenLoadingView();
    };
    QPointer<KPPurchaseManager> self(this);
    // Whatever the rights show once the answer was lost: the film bought, or not.
    auto confirm = [self, sandbox, sandboxPassport, aid, unlock, success, failure](const platform::Error& error) {
        if (!self) {
            unlock();
            call(failure, errorText(error));
            return;
        }
        // The error's text is copied now, because the error itself is only a reference that may be
        // gone when the check ends.
        self->confirmExchange(sandbox, sandboxPassport, aid,
                              [unlock, success, failure, notDone = errorText(error)](Outcome outcome) {
                                  unlock();
                                  // Only a finished check that did not find the film shows the
                                  // original error; if the check itself could not be made, the
                                  // user is told that the result is unknown.
                                  if (outcome == Outcome::Done)
                                      call(success);
                                  else
                                      call(failure, outcome == Outcome::NotDone ? notDone : kUnknownOutcomeText);
                              });
    };
    // The service's, not the screen's: the coins are spent once the request is out,
    // whatever becomes of the screen, and the rights must follow.
    sentOnce(clientFor(nullptr))
        ->GET(
            url,
            [self, sandbox, sandboxPassport, unlock, success, failure, confirm](platform::RequestOperation*,
                                                                                const QJsonValue& reply) {
                // The reply is not the service's answer, so the coins may be spent all the same.
                if (!isEnvelope(reply)) {
                    confirm(malformedReply());
                    return;
                }
                // A status other than 200 is a clear refusal, so there is nothing to confirm.
                if (statusOf(reply) != 200) {
                    unlock();
                    call(failure, statusTextOf(reply));
                    return;
                }
                if (!self) {
                    unlock();
                    call(success);
                    return;
                }
                // The caller hears of success once the reload is over, so the new rights can
                // already be in place. A failed reload does not turn it into a failure, since the
                // film is bought.
                self->reloadRights(sandbox, sandboxPassport, [unlock, success] {
                    unlock();
                    call(success);
                });
            },
            [unlock, failure, confirm](platform::RequestOperation*, const platform::Error& error) {
                // Errors outside this group are taken as never carried out and end the exchange
                // directly.
                if (isAnswerUnknown(error)) {
                    confirm(error);
                    return;
                }
                unlock();
                call(failure, errorText(error));
            });
}

void KPPurchaseManager::confirmExchange(bool sandbox, const QString& sandboxPassport, const QString& aid,
                                        std::function<void(Outcome)> done)
{
    QPointer<KPPurchaseManager> self(this);
    // Whether the reload worked is not looked at; the list of bought films decides.
    reloadRights(sandbox, sandboxPassport, [self, sandbox, sandboxPassport, aid, done] {
        const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
        const QString passport = sandbox ? sandboxPassport : info ? info->passport : QString();
        // Without a film id or a passport there is nothing to look up, which proves neither
        // outcome.
        if (!self || aid.isEmpty() || passport.isEmpty()) {
            done(Outcome::Unknown);
            return;
        }
        // The walk starts at cursor 0 with the full allowance of pages.
        self->findBoughtFilm(sandbox, passport, aid, QStringLiteral("0"), kBoughtFilmsPages, done);
    });
}

void KPPurchaseManager::findBoughtFilm(bool sandbox, const QString& passport, const QString& aid, const QString& cursor,
                                       int pagesLeft, std::function<void(Outcome)> done)
{
    KPPurchasedReqModel page;
    page.passport = passport;
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    // The sandbox request goes by passport alone and leaves the token empty.
    page.auth_token = !sandbox && info ? info->authToken : QString();
    page.page_size = QString::number(kBoughtFilmsPageSize);
    page.cursor = cursor;
    QPointer<KPPurchaseManager> self(this);
    requestPurchased(
        clientFor(nullptr), sandbox ? page.urlFromModel_Sandbox() : page.urlFromModel(),
        [self, sandbox, passport, aid, cursor, pagesLeft, done](const KPPurchasedReturnModel& films) {
            // An end of 0 or less counts as no end. With system_time 1000, a film that ends at
            // 1500 matches and one that ended at 900 does not; both times come from the film's
            // record, not from the device clock.
            for (const KPPurchasedInfoModel& film : films.contentArray) {
                // A film whose watching time is over was bought before, not now.
                if (QString::number(film.aid) == aid
                    && (film.expire_time <= 0 || film.expire_time > film.system_time)) {
                    done(Outcome::Done);
                    return;
                }
            }
            const QString next = QString::number(films.cursor);
            // An empty page ends the walk, and so does a cursor that did not move, as it would
            // fetch the same page again. pagesLeft starts at 10 and stops the walk at 1, so at
            // most 10 pages are asked for.
            if (!self || films.contentArray.isEmpty() || next == cursor || pagesLeft <= 1) {
                done(Outcome::NotDone);
                return;
            }
            // Each page passes the same done on, so it runs once, at the end of the walk. A page
            // that fails ends it as Unknown, since the film could have been on it.
            self->findBoughtFilm(sandbox, passport, aid, next, pagesLeft - 1, done);
        },
        [done](int, const QString&) { done(Outcome::Unknown); });
}

void KPPurchaseManager::requestCommodities(KPAFDataSource* client, const QString& url, CommoditiesBlock success,
                                           CodeFailureBlock failure)
{
    // Read once, on the worker that decides whether the reply is stored: one the reader
    // refuses never replaces offers stored before.
    const KPReplyRecords<KPVideoCommoditiesReturnModel> read(&KPVideoCommoditiesReturnModel::read);
    client->GET(
        url, {}, platform::CachePolicy::ReloadIgnoringLocalCacheData, read.admission(),
        [read, success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            // The failure code is the service's status if it refused, and -1 if the reply could
            // not be read or the request failed.
            const int status = statusOf(reply);
            if (status != 200)
                call(failure, status, statusTextOf(reply));
            else if (const std::optional<KPVideoCommoditiesReturnModel> offers = read.take(reply))
                call(success, *offers);
            else
                call(failure, -1, unreadableText());
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { call(failure, -1, errorText(error)); });
}

void KPPurchaseManager::requestPurchased(KPAFDataSource* client, const QString& url, PurchasedBlock success,
                                         CodeFailureBlock failure)
{
    client->GET(
        url,
        [success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            // The codes differ from those of requestCommodities: a refusal by the service gives
            // -1, a failed request gives the network error's own code.
            if (statusOf(reply) == 200)
                call(success, KPPurchasedReturnModel(dataOf(reply)));
            else
                call(failure, -1, statusTextOf(reply));
        },
        [failure](platform::RequestOperation*, const platform::Error& error) {
            call(failure, error.code(), errorText(error));
        });
}

void KPPurchaseManager::requestMoviePurchaseWithVC(KPViewController* vc, const KPPrePayRequestModel& model,
                                                   SuccessBlock success, FailureBlock failure, const QString& aid)
{
    // Without an aid the exchange still works, but a lost answer can then only end as unknown.
    exchangeFilm(vc, model.urlFromModel(), false, QString(), std::move(success), std::move(failure), aid);
}

void KPPurchaseManager::requestViedoCommoditiesWithVC(QObject* owner, const KPVideoCommoditiesReqModel& model,
                                                      CommoditiesBlock success, CodeFailureBlock failure)
{
    requestCommodities(clientFor(owner), model.urlFromModel(), std::move(success), std::move(failure));
}

void KPPurchaseManager::requestPurchasedListWithVC(QObject* owner, const KPPurchasedReqModel& model,
                                                   PurchasedBlock success, CodeFailureBlock failure)
{
    requestPurchased(clientFor(owner), model.urlFromModel(), std::move(success), std::move(failure));
}

void KPPurchaseManager::activateCardWithWithVC(QObject* owner, const KPActivateCardModel& model, CardBlock success,
                                               FailureBlock failure)
{
    // A blank code is answered here, without a request.
    if (model.card_no.trimmed().isEmpty()) {
        call(failure, QStringLiteral("请输入兑换码"));
        return;
    }
    const std::shared_ptr<KPUserInfo> session = KPUser::shareInstance().userInfo();
    // A copy, because the refresh in confirmCard replaces the session's list and the growth is
    // measured against this one.
    const QList<KPPrivileges> before = session ? session->privileges : QList<KPPrivileges>();
    // Taken before the request goes out; grownRights counts from here when the old membership had
    // already lapsed.
    const qint64 sentAt = platform::Clock::currentDateTime().toMSecsSinceEpoch();
    QPointer<KPPurchaseManager> self(this);
    QPointer<QObject> asker(owner);
    // owned tells a request made without an owner from one whose owner is gone; asker is null in
    // both cases, but only the second must stay silent.
    auto confirm = [self, asker, owned = owner != nullptr, before, sentAt, success,
                    failure](const platform::Error& error) {
        // The owner went meanwhile: nobody hears.
        if (owned && !asker)
            return;
        if (!self) {
            call(failure, errorText(error));
            return;
        }
        self->confirmCard(asker, before, sentAt, errorText(error), success, failure);
    };
    sentOnce(clientFor(owner))
        ->POST(
            model.urlFromModel(), model.postDicFromModel(),
            [success, failure, confirm](platform::RequestOperation*, const QJsonValue& reply) {
                // Only a reply without a status needs confirming. Status 200 lists the grants
                // itself, and any other status is the service's refusal.
                if (!isEnvelope(reply))
                    confirm(malformedReply());
                else if (statusOf(reply) == 200)
                    call(success,
                         KPActivateCardReturnModel(KPJson::array(dataOf(reply), QLatin1StringView("privileges"))));
                else
                    call(failure, statusTextOf(reply));
            },
            [failure, confirm](platform::RequestOperation*, const platform::Error& error) {
                if (isAnswerUnknown(error))
                    confirm(error);
                else
                    call(failure, errorText(error));
            });
}

void KPPurchaseManager::confirmCard(QObject* owner, const QList<KPPrivileges>& before, qint64 sentAtMs,
                                    const QString& notDoneText, CardBlock success, FailureBlock failure)
{
    // Held to the end, so that the session the card was checked for can be compared with the one
    // present when the answer comes.
    const std::shared_ptr<KPUserInfo> asked = KPUser::shareInstance().userInfo();
    const QString passport = asked ? asked->passport : QString();
    refreshPrivilegesSuccessBlock(
        [asked, before, sentAtMs, notDoneText, success, failure] {
            const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
            // Compared by pointer: another session's rights would make the difference to before
            // meaningless, so the outcome stays unknown.
            if (!info || info != asked) {
                call(failure, kUnknownOutcomeText);
                return;
            }
            KPActivateCardReturnModel granted;
            granted.privilegesArray = grownRights(before, info->privileges, sentAtMs);
            // The rights were read and show no growth, so the original error is taken as true.
            if (granted.privilegesArray.isEmpty())
                call(failure, notDoneText);
            else
                call(success, granted);
        },
        [passport, failure](const QString&) {
            // The rights could not be read, so the card may have worked. Retries go on in the
            // background, while the caller is answered now.
            refreshLater(passport, 0);
            call(failure, kUnknownOutcomeText);
        },
        owner);
}

void KPPurchaseManager::refreshPrivilegesAfterRedemption(std::function<void(bool refreshed)> done)
{
    const auto session = KPUser::shareInstance().userInfo();
    const QString passport = session ? session->passport : QString();
    // done is called without an empty check and runs after the first try; the retries that
    // refreshLater makes after a failure are not reported to it.
    refreshPrivilegesSuccessBlock([done] { done(true); },
                                  [done, passport](const QString&) {
                                      refreshLater(passport, 0);
                                      done(false);
                                  });
}

void KPPurchaseManager::refreshPrivilegesSuccessBlock(SuccessBlock success, FailureBlock failure, QObject* owner)
{
    KPUser& user = KPUser::shareInstance();
    // Kept as the session the request is made for; if there is none, token and passport are sent
    // empty.
    const std::shared_ptr<KPUserInfo> asked = user.userInfo();
    const QString token = asked ? asked->authToken : QString();
    const QString passport = asked ? asked->passport : QString();
    // No separator is added here, so the address must already end where a parameter can follow.
    const QString url = KPProxyProtocol::userRefreshPrivileges() + QStringLiteral("auth_token=")
        + KPStoreQueryValue(token) + QStringLiteral("&passport=") + KPStoreQueryValue(passport);
    QPointer<KPPurchaseManager> self(this);
    clientFor(owner)->GET(
        url,
        [self, asked, success, failure](platform::RequestOperation*, const QJsonValue& reply) {
            if (statusOf(reply) != 200) {
                // A refusal leaves the stored rights as they were.
                call(failure, statusTextOf(reply));
                return;
            }
            KPUser& user = KPUser::shareInstance();
            // Rights of a session that has since ended are not given to the next one.
            if (asked && user.userInfo() == asked) {
                // Replaces the whole list, so a right the reply no longer names disappears, and
                // saves it at once to keep the stored session in step.
                asked->privileges = KPJson::records<KPPrivileges>(dataOf(reply), QLatin1StringView("privileges"));
                user.saveUserInfo();
            }
            // The signal and the success block follow any reply with status 200, even if the
            // session changed and nothing was stored. A caller that reads the rights afterwards
            // has to compare sessions itself, as confirmCard does.
            if (self)
                emit self->privilegesRefreshed();
            call(success);
        },
        [failure](platform::RequestOperation*, const platform::Error& error) { call(failure, errorText(error)); });
}

#include "moc_KPPurchaseManager.cpp"
