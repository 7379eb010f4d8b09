/*
 * Keeps paid store receipts on disk and in a map that mirrors the folder, and posts them until the
 * service credits or refuses them for good. A receipt enters through save, goes out through
 * deliver and post, and comes back through interpret, which sorts the reply into a kind of answer,
 * and settle, which acts on it. Passes started by resend feed archived receipts into that same
 * path one after another, triggered by the network, a new session token or a timer. The post state
 * in each map entry ties these together: it makes a second caller join a post under way and keeps
 * the entry alive until its waiters are answered.
 */
#include "purchase/KPReceiptManager.h"

#include "purchase/KPInAppPurchaseWrapper.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPStoreReplyReading.h"
#include "service/KPAFDataSource.h"
#include "service/KPCacheManage.h"
#include "service/KPJson.h"
#include "service/KPUser.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/net/ReachabilityManager.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <utility>

using namespace KPStoreReplyReading;

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// filePath appends this suffix and ordersIn cuts it off again, so "A1.plist" stands for order
// "A1". The name filter in ordersIn and the pattern in sweep spell the suffix out themselves and
// must change with it.
const QString kArchiveSuffix = QStringLiteral(".plist");

std::function<void(const char*)>& probeHook()
{
    static std::function<void(const char*)> hook;
    return hook;
}

// A 401 can arrive in two ways: as a transport error carrying the HTTP status code, tested here,
// or as the status inside a readable reply, tested in interpret.
bool isUnauthorized(const platform::Error& error)
{
    return error.value(QString::fromLatin1(platform::ErrorKey::kStatusCode)).toInt()
           == KPReceiptManager::kSessionExpired;
}

// Read afresh at each call, because settle and sendNextDue compare the current token with one
// remembered earlier. Without user info the token is empty.
QString sessionToken()
{
    const std::shared_ptr<KPUserInfo> info = KPUser::shareInstance().userInfo();
    return info ? info->authToken : QString();
}

}  // namespace

const QString KPReceiptManager::kConfirmingText = QStringLiteral("有一笔付款正在确认中");
const QString KPReceiptManager::kConfirmedText = QStringLiteral("有一笔付款已确认到账");

KPReceiptManager::KPReceiptManager(KPInAppPurchaseWrapper& wrapper, ReloadRights reloadRights, QObject* parent)
    : QObject(parent), m_wrapper(wrapper), m_reloadRights(std::move(reloadRights))
{
    KPUser& user = KPUser::shareInstance();
    connect(&user, &KPUser::userInfoChanged, this,
            [this](std::shared_ptr<KPUserInfo> oldInfo, std::shared_ptr<KPUserInfo> newInfo) {
                sessionChanged(oldInfo, newInfo);
            });
    connect(&user, &KPUser::sessionSettled, this, [this] { sessionSettled(); });
}

KPReceiptManager::~KPReceiptManager()
{
    // Drops a retry still waiting, whose block would otherwise run on a destroyed manager.
    platform::Dispatch::cancel(m_retry);
}

void KPReceiptManager::setProbe(std::function<void(const char*)> probe)
{
    probeHook() = std::move(probe);
}

void KPReceiptManager::probe(const char* step)
{
    if (probeHook())
        probeHook()(step);
}

void KPReceiptManager::registerNetWorkHandler()
{
    if (std::exchange(m_networkHandlerInstalled, true))
        return;
    // The reachability manager is shared by the process and keeps the block, so the block must not
    // rely on this object still existing.
    QPointer<KPReceiptManager> self(this);
    platform::ReachabilityManager::sharedManager().setReachabilityStatusChangeBlock(
        [self](platform::ReachabilityManager::Status status) {
            if (self
                && (status == platform::ReachabilityManager::ReachableViaWWAN
                    || status == platform::ReachabilityManager::ReachableViaWiFi))
                self->resend();
        });
}

// --- the archive

QString KPReceiptManager::filePath(const QString& order_sn)
{
    return KPCacheManage::shareInstance().receiptPath() + QLatin1Char('/') + order_sn + kArchiveSuffix;
}

// A folder that cannot be listed gives the same empty list as an empty folder. Code that must tell
// the two apart, such as scan, asks canListStored itself.
QStringList KPReceiptManager::archivedOrders() const
{
    const QString path = KPCacheManage::shareInstance().receiptPath();
    return platform::Paths::canListStored(path) ? ordersIn(path) : QStringList();
}

QStringList KPReceiptManager::ordersIn(const QString& path)
{
    QStringList orders;
    const QDir folder(path);
    for (const QString& name : folder.entryList({QStringLiteral("*.plist")}, QDir::Files, QDir::Name)) {
        const QString order = name.chopped(kArchiveSuffix.size());
        // Files whose name is not a valid order number are passed over, so scan and sweep never
        // treat them as receipts.
        if (KPReceiptRequestModel::isValidOrderNumber(order))
            orders.append(order);
    }
    return orders;
}

std::optional<KPReceiptRequestModel> KPReceiptManager::archived(const QString& order_sn)
{
    // The order number becomes part of a file path, so it is checked before filePath is used.
    if (!KPReceiptRequestModel::isValidOrderNumber(order_sn))
        return std::nullopt;
    const QString path = filePath(order_sn);
    const platform::KeyedArchive::Stored stored = platform::KeyedArchive::load(path);
    if (!stored.root)
        return std::nullopt;
    std::optional<KPReceiptRequestModel> model = KPReceiptRequestModel::decode(*stored.root);
    if (!model || model->order_sn != order_sn) {
        // Kept for inspection, out of the re-send's way.
        platform::Paths::setAside(
            path, model ? QStringLiteral("the receipt of another order") : QStringLiteral("no receipt"));
        return std::nullopt;
    }
    return model;
}

// The bytes go to a temporary file that commit puts in place of the old archive. The map is
// changed only after the commit, so a failure before it leaves both the earlier archive and the
// map entry as they were.
bool KPReceiptManager::save(const KPReceiptRequestModel& model)
{
    if (!model.isArchivable())
        return false;
    QMap<QString, Receipt>& all = receipts();
    const QString path = filePath(model.order_sn);
    const QByteArray bytes = platform::KeyedArchive::encode(model.encode());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Narrowed before the receipt is written, so no moment exists with wider rights.
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    probe(model.receipt_data.isEmpty() ? "order-written" : "archive-written");
    if (!file.commit())
        return false;
    Receipt& receipt = all[model.order_sn];
    receipt.model = model;
    receipt.archived = true;
    // An order saved without a receipt cannot change what isConfirmingPayment answers, so only a
    // paid one is announced.
    if (receipt.isPaid())
        emit confirmingPaymentChanged();
    return QFile::setPermissions(path, kOwnerOnly);
}

void KPReceiptManager::remove(const KPReceiptRequestModel& model)
{
    if (!KPReceiptRequestModel::isValidOrderNumber(model.order_sn))
        return;
    QFile::remove(filePath(model.order_sn));
    QMap<QString, Receipt>& all = receipts();
    const auto found = all.find(model.order_sn);
    if (found == all.end())
        return;
    // Read before archived is cleared, because isPaid is false for an entry that is not archived.
    const bool wasPaid = found->isPaid();
    found->archived = false;
    // This may erase the entry. Afterwards found is invalid, and so is model when the caller
    // passed the entry's own model, as dropUnpaid does; nothing below may use either.
    forgetIfDone(model.order_sn);
    if (wasPaid)
        emit confirmingPaymentChanged();
}

QMap<QString, KPReceiptManager::Receipt>& KPReceiptManager::receipts()
{
    if (!m_receipts) {
        // The map must exist before scan runs, since scan calls receipts() itself and would
        // otherwise recurse without end.
        m_receipts.emplace();
        scan();
    }
    return *m_receipts;
}

void KPReceiptManager::scan()
{
    QMap<QString, Receipt>& all = receipts();
    // A folder that cannot be read now is no proof that its receipts are gone.
    const QString path = KPCacheManage::shareInstance().receiptPath();
    if (!platform::Paths::canListStored(path))
        return;
    const QStringList orders = ordersIn(path);
    for (auto it = all.begin(); it != all.end();) {
        // An entry whose file has gone stays while its post is held or sent, because its waiters
        // still have to hear the answer; settle drops it later through forgetIfDone.
        if (it->archived && !orders.contains(it.key()) && it->post == Receipt::Post::Idle)
            it = all.erase(it);
        else
            ++it;
    }
    for (const QString& order : orders) {
        // Known orders are not read again, which keeps their post state, waiters and refused
        // token. sendNextDue reads the file itself before it sends.
        if (all.contains(order))
            continue;
        if (const std::optional<KPReceiptRequestModel> model = archived(order)) {
            Receipt& receipt = all[order];
            receipt.model = *model;
            receipt.archived = true;
        }
    }
}

// An entry is needed while its archive exists or its post is held or sent. Callers must set the
// post to Idle first, or the entry stays.
void KPReceiptManager::forgetIfDone(const QString& order_sn)
{
    QMap<QString, Receipt>& all = receipts();
    const auto found = all.find(order_sn);
    if (found != all.end() && !found->archived && found->post == Receipt::Post::Idle)
        all.erase(found);
}

void KPReceiptManager::sweep(const QStringList& openOrders)
{
    QDir folder(KPCacheManage::shareInstance().receiptPath());
    if (!platform::Paths::canListStored(folder.path()))
        return;
    // An archive write cut short leaves its temporary file ("<name>.plist.XXXXXX").
    static const QRegularExpression temporary(QStringLiteral("\\.plist\\.[A-Za-z0-9]{6}$"));
    // Hidden files are listed too, so that a leftover is found whatever its name starts with.
    // "A1.plist.x7Yz09" matches the pattern, while the finished archive "A1.plist" does not.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (temporary.match(name).hasMatch())
            folder.remove(name);
    }
    scan();
    // keys() returns a copy, so dropUnpaid can erase entries from the map during the loop.
    for (const QString& order : receipts().keys()) {
        if (!openOrders.contains(order))
            dropUnpaid(order);
    }
}

void KPReceiptManager::dropUnpaid(const QString& order_sn)
{
    const auto found = receipts().constFind(order_sn);
    // An order with a receipt was paid: it stays until the service has answered it.
    if (found != receipts().constEnd() && found->archived && found->model.receipt_data.isEmpty())
        remove(found->model);
}

// --- delivery

bool KPReceiptManager::canSendNow(const KPReceiptRequestModel& model)
{
    if (model.receipt_data.isEmpty())
        return false;
    if (model.sandbox)
        return true;
    const KPUser& user = KPUser::shareInstance();
    // The sign-in is tested first, so the user info is dereferenced only for a signed-in user.
    return user.isLogin() && user.userInfo()->passport == model.passport;
}

void KPReceiptManager::deliver(const KPReceiptRequestModel& model, SuccessBlock success, FailureBlock failure,
                               bool toldByCaller)
{
    deliver(model, QList<Waiter>{{std::move(success), std::move(failure), toldByCaller}});
}

void KPReceiptManager::deliver(const KPReceiptRequestModel& model, QList<Waiter> waiters)
{
    QMap<QString, Receipt>& all = receipts();
    // Joining comes before the canSendNow test, so a caller can wait for a post already under way
    // even if the buyer has signed out since. Only the waiters are added; the model passed in is
    // not taken over.
    if (const auto found = all.find(model.order_sn); found != all.end() && found->post != Receipt::Post::Idle) {
        found->waiters.append(waiters);
        return;
    }
    if (!canSendNow(model)) {
        const QString message =
            model.receipt_data.isEmpty() ? QStringLiteral("支付凭证缺失") : QStringLiteral("请登录购买时的账号后重试");
        // These failures are called before deliver returns, and no entry is made for the order.
        // Callers must be ready for an answer during their own call.
        for (const Waiter& waiter : waiters)
            call(waiter.failure, message);
        return;
    }
    // The order may not be archived; its entry then lives only as long as the post, until settle
    // lets forgetIfDone drop it.
    Receipt& receipt = all[model.order_sn];
    receipt.model = model;
    // Sent now, it could carry the token a renewal under way is replacing.
    if (!model.sandbox && KPUser::shareInstance().isRenewingSession()) {
        // Held counts as under way, so later callers join here too. sessionSettled releases it.
        receipt.post = Receipt::Post::Held;
        receipt.waiters = std::move(waiters);
        return;
    }
    post(model, std::move(waiters));
}

void KPReceiptManager::post(const KPReceiptRequestModel& model, QList<Waiter> waiters)
{
    Receipt& receipt = receipts()[model.order_sn];
    receipt.post = Receipt::Post::Sent;
    receipt.waiters = std::move(waiters);

    QString url;
    QVariantMap form;
    QString token;
    if (model.sandbox) {
        KPReceiptRequestModel_SandBox request;
        request.order_sn = model.order_sn;
        request.passport = model.passport;
        request.commodity_id = model.commodity_id;
        request.receipt_data = model.receipt_data;
        url = request.urlFromModel();
        form = request.postDicFromModel();
    } else {
        // The token is put into a copy, so the model that travels on to settle does not pick it
        // up.
        KPReceiptRequestModel request = model;
        token = sessionToken();
        request.auth_token = token;
        url = request.urlFromModel();
        form = request.postDicFromModel();
    }
    KPAFDataSource* client = KPAFDataSource::transient(this);
    // It moves money: the network stack never sends it twice.
    client->setSendsRequestsAtMostOnce(true);
    QPointer<KPReceiptManager> self(this);
    client->POST(
        url, form,
        [self, model, token](platform::RequestOperation*, const QJsonValue& reply) {
            probe("posted");
            if (self)
                self->settle(model, interpret(model, reply), token);
        },
        [self, model, token](platform::RequestOperation*, const platform::Error& error) {
            if (!self)
                return;
            // An answer starts as Kept, so a timeout or a lost connection leaves the archive for
            // another try. Only a 401 outside the review stage changes that.
            Answer answer;
            answer.message = model.sandbox ? error.localizedDescription() : errorText(error);
            if (!model.sandbox && isUnauthorized(error))
                answer.kind = Answer::Unauthorized;
            self->settle(model, answer, token);
        });
}

KPReceiptManager::Answer KPReceiptManager::interpret(const KPReceiptRequestModel& model, const QJsonValue& reply)
{
    Answer answer;
    const int status = statusOf(reply);
    if (status == 200) {
        const QJsonObject data = dataOf(reply);
        // Status 200 alone is no credit; pay_status decides. 4 credits the receipt, and the
        // message then carries the reply's passport instead of text for the user, which settle
        // stores for review-stage receipts. 1 refuses it for good, and other values leave it Kept.
        switch (KPJson::integer(data, QLatin1StringView("pay_status"))) {
        case 4:
            answer.kind = Answer::Credited;
            answer.message = KPJson::text(data, QLatin1StringView("passport"));
            break;
        case 1:
            answer.kind = Answer::Refused;
            answer.message = QStringLiteral("支付失败");
            break;
        case 2:
            answer.message = model.sandbox ? QStringLiteral("支付成功, 但授权失败") : QStringLiteral("未支付成功");
            break;
        case 0:
            answer.message = QStringLiteral("未支付成功");
            break;
        default:
            answer.message = QStringLiteral("发生未知错误");
            break;
        }
        return answer;
    }
    answer.message = statusTextOf(reply);
    // These four codes end the receipt. Another status, kRetryLater among them, stays Kept, as
    // does a 401 to a review-stage receipt, which was posted without a session token.
    if (status == kOrderUnknown || status == kReceiptInvalid || status == kReceiptOfAnotherOrder
        || status == kOrderOfAnotherBuyer)
        answer.kind = Answer::Refused;
    else if (status == kSessionExpired && !model.sandbox)
        answer.kind = Answer::Unauthorized;
    return answer;
}

void KPReceiptManager::settle(const KPReceiptRequestModel& model, const Answer& answer, const QString& token)
{
    Receipt& receipt = receipts()[model.order_sn];
    // The waiters are taken out and the post set to Idle before anything else. Otherwise the
    // deliver below would join the finished post and never send, and remove or forgetIfDone would
    // leave the entry behind.
    QList<Waiter> waiters = std::exchange(receipt.waiters, {});
    receipt.post = Receipt::Post::Idle;
    if (answer.kind == Answer::Unauthorized) {
        // For example, a post leaves with token T1, the session is renewed to T2, and then the 401
        // arrives: the receipt goes again at once with T2. If the token is still T1, it is
        // remembered as refused, and sendNextDue skips the receipt until the token differs.
        if (canSendNow(model) && sessionToken() != token) {
            // Refused for a token replaced while the post was out: the new one is asked.
            deliver(model, std::move(waiters));
            return;
        }
        receipt.refusedToken = token;
    }
    if (answer.kind == Answer::Credited)
        probe("accepted");
    if (answer.kind == Answer::Credited || answer.kind == Answer::Refused) {
        receipt.refusedToken.clear();
        // Finished before the archive goes: should the process die in between, the
        // archive is sent again and the service answers it as already credited.
        if (!model.transaction_id.isEmpty())
            m_wrapper.finishTransaction(model.transaction_id);
        // From here on the reference receipt may point to an erased entry, as it may after
        // forgetIfDone in the other branch.
        remove(model);
    } else {
        forgetIfDone(model.order_sn);
    }
    if (answer.kind == Answer::Credited && model.sandbox) {
        KPPurchaseManager_SandBox::setIsPurchased(true);
        KPUser& user = KPUser::shareInstance();
        if (!answer.message.isEmpty() && user.userInfo()) {
            // Stored and saved before the rights are reloaded further down, so the reload already
            // finds the new passport in the record.
            user.userInfo()->passport_sandbox = answer.message;
            user.saveUserInfo();
        }
    }
    if (answer.kind != Answer::Credited) {
        // A session refused waits for the next one, not for a pause.
        if (answer.kind == Answer::Kept) {
            qWarning("receipt of order %s not credited (%s); kept and sent again", qPrintable(model.order_sn),
                     qPrintable(answer.message));
            scheduleRetry();
        } else if (answer.kind == Answer::Unauthorized) {
            qWarning("receipt of order %s refused for its session; sent again with the next one",
                     qPrintable(model.order_sn));
        }
        for (const Waiter& waiter : waiters)
            call(waiter.failure, answer.message);
        return;
    }
    // A credit shows that the service is answering again, so the next pause starts from the
    // shortest one.
    m_retryDelay = kFirstRetryDelay;
    const bool told = std::any_of(waiters.begin(), waiters.end(), [](const Waiter& waiter) { return waiter.tells; });
    QPointer<KPReceiptManager> self(this);
    // The signal goes out before the waiters are called, and only if the manager still exists; the
    // waiters are called in either case.
    m_reloadRights(model, [self, order = model.order_sn, waiters, told] {
        if (self)
            emit self->credited(order, told);
        for (const Waiter& waiter : waiters)
            call(waiter.success);
    });
}

// --- sending again

void KPReceiptManager::resend()
{
    // Requests made during a pass, however many, are folded into one further pass when it ends.
    if (m_passing) {
        m_passAgain = true;
        return;
    }
    m_passing = true;
    scan();
    // Marks the work of this pass up front. An entry added while it runs has due unset and waits
    // for a later pass.
    for (Receipt& receipt : receipts())
        receipt.due = receipt.isPaid();
    sendNextDue();
}

void KPReceiptManager::sendNextDue()
{
    QMap<QString, Receipt>& all = receipts();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // The flag is cleared as the entry is looked at, so each order gets one try per pass and
        // the loop can start from the beginning each time. An order whose post is already under
        // way is left to that post.
        if (!std::exchange(it->due, false) || it->post != Receipt::Post::Idle)
            continue;
        // As the folder holds it now: a file that cannot be read stays for a later pass.
        const std::optional<KPReceiptRequestModel> model = archived(it.key());
        if (!model || !canSendNow(*model))
            continue;
        // Refused for this very session: it waits for the next.
        if (!model->sandbox && !it->refusedToken.isEmpty() && it->refusedToken == sessionToken())
            continue;
        QPointer<KPReceiptManager> self(this);
        // Continues the pass in a later turn of the main thread. settle may still be calling other
        // waiters at this point, and deliver can fail at once, so going on directly would nest the
        // calls.
        auto next = [self] {
            if (self)
                platform::Dispatch::mainAsync(self, [self] { self->sendNextDue(); });
        };
        // Success and failure both lead to the next receipt, so one bad receipt does not stop the
        // pass. The loop must end here, because deliver can change the map under the iterator.
        deliver(*model, next, [next](const QString&) { next(); });
        return;
    }
    // Cleared before resend is called, which would otherwise only note another pass and never
    // start it.
    m_passing = false;
    if (std::exchange(m_passAgain, false))
        resend();
}

void KPReceiptManager::scheduleRetry()
{
    // Several failures during one pause share the one timer, and the pause does not grow for each
    // of them.
    if (m_retry)
        return;
    m_retry = platform::Dispatch::after(m_retryDelay, this, [this] {
        // Cleared first, so that a failure in the new pass can set the next timer.
        m_retry = 0;
        resend();
    });
    // The pauses run 5, 10, 20, 40, 80, 160 and then 300 seconds, since 320 is cut to the longest.
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetryDelay);
}

void KPReceiptManager::sessionChanged(const std::shared_ptr<KPUserInfo>& oldInfo,
                                      const std::shared_ptr<KPUserInfo>& newInfo)
{
    // Sent for any change of user, a sign-out included, because isConfirmingPayment depends on who
    // is signed in. The pass below needs a token that is not empty and differs from the old one,
    // so other edits to the user info do not start it.
    emit confirmingPaymentChanged();
    // A renewal or a sign-in: receipts refused for their session, or waiting for their
    // buyer, can go now.
    if (newInfo && !newInfo->authToken.isEmpty() && (!oldInfo || oldInfo->authToken != newInfo->authToken))
        resend();
}

void KPReceiptManager::sessionSettled()
{
    // The held posts are collected first, because forgetIfDone and deliver add and erase entries,
    // which must not happen while the map is being walked.
    QList<std::pair<KPReceiptRequestModel, QList<Waiter>>> held;
    for (Receipt& receipt : receipts()) {
        if (receipt.post != Receipt::Post::Held)
            continue;
        receipt.post = Receipt::Post::Idle;
        held.append({receipt.model, std::exchange(receipt.waiters, {})});
    }
    for (auto& [model, waiters] : held) {
        forgetIfDone(model.order_sn);
        // Goes through deliver again instead of straight to post, so the buyer is checked anew: if
        // another user is signed in by now, the waiters hear a failure and an archived receipt
        // stays in the folder.
        deliver(model, std::move(waiters));
    }
}

bool KPReceiptManager::isConfirmingPayment()
{
    const KPUser& user = KPUser::shareInstance();
    const std::shared_ptr<KPUserInfo> info = user.userInfo();
    for (const Receipt& receipt : receipts()) {
        if (!receipt.isPaid())
            continue;
        // Review-stage receipts count only during the review stage, and the others only for the
        // passport that bought them, so a different user is not told of someone else's payment.
        if (receipt.model.sandbox ? user.isReviewStage() : user.isLogin() && info->passport == receipt.model.passport)
            return true;
    }
    return false;
}

#include "moc_KPReceiptManager.cpp"
