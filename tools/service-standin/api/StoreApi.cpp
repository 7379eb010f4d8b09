// The store side of the store API, with in-memory state: the VIP and coin packages
// and hotlines (data/store/packages.json), film offers by album, prepay orders,
// receipt delivery (the receipt's signature checked with the platform store's key,
// each order and each payment credited once), film exchange for coins, prepaid
// cards, rights ("user/privileges"), bought films, purchase records, and the
// review-stage ("sandbox") endpoints. Accounts, tokens and rights live in the
// account area (Accounts.h); faults injected there (POST /_control/account/fault)
// apply to these paths too.
//
// Film offers by album id: 1001 coin exchange and a VIP offer, 1002 VIP only, 1003
// free (no offer), 1004 already bought, 1005 coin exchange only; any other album
// like 1001. A film costs 50 coins; a member holds every film but 1005. A film bought
// singly may be watched for 48 hours from its first play (the first rights check that
// grants its feature); then it is no longer held and may be bought again.
//
// Receipt answers: 200 with pay_status 4 (credited, also again for an order already
// credited with the same payment) or 0 (not yet paid, when a test asks for it);
// 40160 unknown order, 40161 invalid receipt, 40162 receipt of another order or
// product, 40163 order of another buyer, 40164 retry later (when a test asks),
// 401 not signed in.
//
// Test control under "/_control/store/" (JSON in the body or in the query parameter
// "json"):
//   POST member   {"passport", "expire_in": days}    a VIP right ending in that many
//                                                    days (0 or less: ended)
//   POST coins    {"passport", "count"}              the coin balance
//   POST unpaid   {"order_sn" (optional), "times"}   the next receipt posts (of that
//                                                    order) answer "not yet paid"
//   POST busy     {"times"}                          the next receipt posts answer 40164
//   POST card     {"card_no", "privilege_id", "amount"}  a prepaid card
//   POST drop     {"path", "acted", "reply", "times"} the next requests to path (after the
//                                                    root: "order/prepay", "order/receipt",
//                                                    "card/active" or their "sandbox/"
//                                                    twins) get no answer: the connection
//                                                    drops mid-reply ("reply": "drop", the
//                                                    default) or the reply is no JSON
//                                                    ("garbled"), before the service acts
//                                                    or after it ("acted": true)
//   POST played   {"passport", "aid", "at": ms}      the first play of a bought film
//   GET  order?order_sn=O                            {"order", "credits"}
//   GET  credits?passport=P                          {"orders", "credits"}: orders and
//                                                    how many credits they got

#include "Accounts.h"
#include "Catalogue.h"
#include "Router.h"
#include "Store.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace {

using standin::Call;
using standin::Root;
namespace accounts = standin::accounts;

// The offer's coin price and the amount exchangeFilm() takes both come from this constant, so what
// the client is shown and what it pays cannot drift apart.
constexpr int kFilmCoins = 50;
// 24 * 3600 * 1000. Membership amounts are counted in days, while a right's end is stored in
// milliseconds since 1970.
constexpr qint64 kDayMs = 86400000;
// A film bought singly may be watched for this long from its first play.
constexpr qint64 kFilmViewingMs = 48 * 3600 * 1000;

// The length is passed explicitly, so the text needs no terminator and a zero byte inside it does
// not cut it short.
QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A missing parameter and an empty one both come back as an empty string, so a caller that
// converts to a number gets 0 for either and has to treat 0 as "not given".
QString param(const Call& call, const char* name)
{
    if (call.req.has_param(name))
        return qs(call.req.get_param_value(name));
    return {};
}

// A JSON object in the request body wins; anything else falls back to the query parameter "json".
// Text that does not parse gives an empty object, so a control handler then works with its default
// values instead of failing.
QJsonObject body(const Call& call)
{
    const QJsonValue json = standin::jsonBodyOf(call.req);
    if (json.isObject())
        return json.toObject();
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
}

using standin::nowMs;

// One purchase of any kind. prepay() leaves an order at status 0 until receipt() moves it to 3,
// while film exchanges and cards are written as finished at once, with status 3 and one credit. A
// new field has to be added to keptState() and loadKept() too, or it is lost between runs.
struct Order {
    QString orderSn;
    // May be empty on a sandbox order until its first receipt post, which assigns a device
    // passport.
    QString passport;
    QString commodityId;
    QString payMethod;
    QString title;
    bool sandbox = false;
    qint64 price = 0;
    int privilegeId = 0;
    // Days when privilegeId is 3, coins when it is 4. A film exchange leaves both at 0, since it
    // gives a film and not a right.
    qint64 amount = 0;
    int status = 0;  // 0 unpaid, 1 failed, 2 paid not granted, 3 done
    // Counts grants, not receipt posts: it stays 1 when a credited receipt is posted again, which
    // is what a test reads to prove that nothing was credited twice.
    int credits = 0;
    QString payment;  // the original transaction credited
    // Grows with each order, so it gives the order of purchase. The purchase records sort by it
    // and use it as their page cursor.
    qint64 id = 0;
    qint64 createdAt = 0;
};

// The defaults mean 30 days of membership. The control request and loadKept() fall back to the
// same two numbers when a field is missing, so a change here has to be made there as well.
struct Card {
    int privilegeId = 3;
    qint64 amount = 30;
};

// An answer that never arrives whole, for the next `times` requests of a path.
struct Drop {
    // True runs the real handler before its reply is thrown away: the state has changed although
    // the client saw no usable answer, so its retry meets an order or card already dealt with.
    bool acted = false;
    bool garbled = false;
    int times = 0;
};

// All that the handlers share. The containers are node-based maps, so a reference to one order
// stays valid while other orders are added; receipt() and the callers of makeOrder() rely on that.
struct State {
    std::map<QString, Order> orders;
    // Keeps one payment from crediting two orders: receipt() refuses a transaction already listed
    // here under another order.
    std::map<QString, QString> payments;  // original transaction -> order
    // Oldest purchase first, each album at most once per exchange history, because exchangeFilm()
    // removes an earlier entry before it appends the new one.
    std::map<QString, std::vector<QString>> films;  // passport -> album ids bought
    std::map<QString, std::map<QString, qint64>> firstPlays;  // passport -> album -> ms
    std::map<QString, int> unpaid;  // order ("" any) -> answers left
    int busy = 0;
    // Keyed by the path given to droppable(), without a leading slash, such as "order/receipt".
    std::map<std::string, Drop> drops;
    std::map<QString, Card> cards;
    std::set<QString> usedCards;
    // The next order's id and also the tail of its order number.
    qint64 nextId = 1;
    int nextDevice = 1;
    QJsonObject packages;
    QByteArray receiptKey;
};

// Built on the first call, so it exists whenever the first user needs it, whatever the order in
// which static objects of the program are initialized.
State& state()
{
    static State s;
    return s;
}

// Returns to the starting state for a test: no orders, films or payments, numbering from 1, and
// the two built-in cards unused. The packages and the receipt key are moved out first and put back
// afterwards, because assigning a new State would clear them and nothing here reads their files
// again.
void resetState()
{
    QJsonObject packages = std::move(state().packages);
    QByteArray key = std::move(state().receiptKey);
    state() = State();
    state().packages = std::move(packages);
    state().receiptKey = std::move(key);
    // 30 days of membership on this card, 100 coins on the next.
    state().cards[QStringLiteral("VIP-2014-0001")] = Card{3, 30};
    state().cards[QStringLiteral("COIN-2014-0001")] = Card{4, 100};
}

// Every id other than 3 selects the coin list, so a caller that takes the id from a request checks
// it first. A list absent from the packages gives an empty array.
QJsonArray packagesOf(int privilegeId)
{
    return state().packages.value(privilegeId == 3 ? QStringLiteral("vip") : QStringLiteral("coins")).toArray();
}

// Looks through the VIP list and then the coin list, so a VIP package wins if both use one id. Ids
// are compared as decimal text: "12" finds package 12, but "012" finds nothing.
std::optional<QJsonObject> package(const QString& commodityId)
{
    for (int privilege : {3, 4}) {
        for (const QJsonValue& value : packagesOf(privilege)) {
            if (QString::number(value.toObject().value(QStringLiteral("id")).toInteger()) == commodityId)
                return value.toObject();
        }
    }
    return std::nullopt;
}

// Prefix, six random digits, then the next id padded to six: with nextId 7 and a draw of 482913,
// an ordinary order becomes VO482913000007. The id at the end keeps two orders apart even when the
// draws are equal. This function does not advance the counter; makeOrder() does.
QString newOrderSn(bool sandbox)
{
    return QStringLiteral("%1%2%3")
        .arg(sandbox ? QStringLiteral("SO") : QStringLiteral("VO"))
        .arg(QRandomGenerator::global()->bounded(100000, 999999))
        .arg(state().nextId, 6, 10, QLatin1Char('0'));
}

// Stores the order and returns a reference to the stored copy, so callers can still fill in title,
// price, status and the like. Those changes go straight into the state, with no second save
// needed.
Order& makeOrder(const QString& passport, const QString& commodityId, const QString& payMethod, bool sandbox)
{
    Order order;
    // Before nextId is advanced on the next line, so that the number's tail and the order's id
    // agree.
    order.orderSn = newOrderSn(sandbox);
    order.id = state().nextId++;
    order.createdAt = nowMs();
    order.passport = passport;
    order.commodityId = commodityId;
    order.payMethod = payMethod;
    order.sandbox = sandbox;
    return state().orders[order.orderSn] = order;
}

// --- rights

QJsonArray rightsOf(const QString& passport, bool sandbox)
{
    // Review-stage rights are kept apart from the account's. Reading and writing back must use the
    // same flag, or one set would overwrite the other.
    return sandbox ? accounts::sandboxRights(passport) : accounts::privileges(passport);
}

// Replaces the buyer's whole list. Callers pass the full list through withRight(), since handing
// over a single right would drop the others.
void setRights(const QString& passport, bool sandbox, const QJsonArray& rights)
{
    if (sandbox)
        accounts::setSandboxRights(passport, rights);
    else
        accounts::setPrivileges(passport, rights);
}

// The end of the membership in milliseconds since 1970, or 0 when the list has no such right. The
// end may lie in the past, so a caller asking whether membership is running compares it with
// nowMs().
qint64 vipEnd(const QJsonArray& rights)
{
    for (const QJsonValue& value : rights) {
        const QJsonObject right = value.toObject();
        // Going through a variant accepts the id as the number 3 or as the text "3".
        if (right.value(QStringLiteral("id")).toVariant().toString() == QLatin1String("3"))
            return right.value(QStringLiteral("time")).toVariant().toLongLong();
    }
    return 0;
}

// The coin balance, 0 when there is no coin right yet; a first grant of coins therefore starts
// from 0 without a special case.
qint64 coinsOf(const QJsonArray& rights)
{
    for (const QJsonValue& value : rights) {
        const QJsonObject right = value.toObject();
        if (right.value(QStringLiteral("id")).toVariant().toString() == QLatin1String("4"))
            return right.value(QStringLiteral("count")).toVariant().toLongLong();
    }
    return 0;
}

// Returns a copy in which the right with the same id is replaced at its place, or appended when
// there was none. Putting a new coin right into [VIP, coins] gives [VIP, new coins]. Nothing is
// stored until the caller passes the result to setRights().
QJsonArray withRight(const QJsonArray& rights, const QJsonObject& replacement)
{
    const QString id = replacement.value(QStringLiteral("id")).toVariant().toString();
    QJsonArray out;
    bool replaced = false;
    for (const QJsonValue& value : rights) {
        if (value.toObject().value(QStringLiteral("id")).toVariant().toString() == id) {
            out.append(replacement);
            replaced = true;
        } else {
            out.append(value);
        }
    }
    if (!replaced)
        out.append(replacement);
    return out;
}

// Takes an absolute end, not a duration. The remaining days are worked out at the moment of the
// call and go stale when stored, which is why "user/privileges" builds this right again for each
// answer.
QJsonObject vipRight(qint64 endMs)
{
    const qint64 left = endMs - nowMs();
    // Rounded up, so a started day counts as a whole one: 25 hours left are 90000000 ms and give 2
    // days, one minute left gives 1, and an ended membership gives 0 instead of a negative number.
    const qint64 days = left <= 0 ? 0 : (left + kDayMs - 1) / kDayMs;
    return QJsonObject{{QStringLiteral("id"), 3},
                       {QStringLiteral("name"), QStringLiteral("VIP会员")},
                       {QStringLiteral("time"), endMs},
                       {QStringLiteral("expire_in"), days}};
}

// The count is the new balance, not a change to it; callers do the adding or subtracting.
QJsonObject coinRight(qint64 count)
{
    return QJsonObject{{QStringLiteral("id"), 4}, {QStringLiteral("name"), QStringLiteral("影币")},
                       {QStringLiteral("count"), count}};
}

// Adds to what the buyer already has. This does not check for repeats: each call credits once
// more, so the guards against double credit sit in the callers, namely the order status in
// receipt() and the used-card set.
void grant(const QString& passport, bool sandbox, int privilegeId, qint64 amount)
{
    const QJsonArray rights = rightsOf(passport, sandbox);
    if (privilegeId == 3) {
        // Membership is added after the current end, or from now if it is over. With 10 days left,
        // 30 more end 40 days from now; with a membership that ended last week they end 30 days
        // from now.
        const qint64 from = std::max(vipEnd(rights), nowMs());
        setRights(passport, sandbox, withRight(rights, vipRight(from + amount * kDayMs)));
    } else {
        setRights(passport, sandbox, withRight(rights, coinRight(coinsOf(rights) + amount)));
    }
}

// --- receipts

QByteArray receiptKey(const std::string& dataFolder)
{
    // The key is hexadecimal text. A non-blank environment variable goes before the key file, and
    // trimming takes off the line break a text file usually ends with. With neither, the key is
    // empty and verifiedReceipt() refuses every receipt.
    const QByteArray fromEnvironment = qgetenv("KP_STORE_RECEIPT_KEY").trimmed();
    if (!fromEnvironment.isEmpty())
        return QByteArray::fromHex(fromEnvironment);
    QFile file(QString::fromStdString(dataFolder) + QStringLiteral("/keys/store_receipt_key.txt"));
    return file.open(QIODevice::ReadOnly) ? QByteArray::fromHex(file.readAll().trimmed()) : QByteArray();
}

// The payload of a receipt whose signature holds.
std::optional<QJsonObject> verifiedReceipt(const QString& receiptData)
{
    // The receipt is ordinary base64 around "payload.signature", where both halves are themselves
    // base64url text. That alphabet has no dot, so a well-formed receipt splits into exactly two
    // parts.
    const QByteArray token = QByteArray::fromBase64(receiptData.toLatin1());
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 2 || parts[0].isEmpty() || state().receiptKey.isEmpty())
        return std::nullopt;
    // The HMAC covers the payload's encoded text, not the decoded JSON, so no re-encoding can
    // disturb it. The signature is compared in encoded form: base64url without padding, 43
    // characters for the 32 bytes of SHA-256.
    const QByteArray expected =
        QMessageAuthenticationCode::hash(parts[0], state().receiptKey, QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (expected != parts[1])
        return std::nullopt;
    // The payload is parsed after the signature matched, so the fields receipt() reads all come
    // from signed data.
    const QJsonDocument payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding));
    if (!payload.isObject())
        return std::nullopt;
    return payload.object();
}

// Replaces the reply by one the client cannot read: cut off mid-body, or not JSON.
void spoil(httplib::Response& res, bool garbled)
{
    // A fresh response discards whatever the handler had already put there, headers and body
    // alike, so nothing of the real answer leaks into the spoiled one.
    res = httplib::Response();
    res.status = 200;
    if (garbled) {
        // This reply arrives in full as far as HTTP goes; it is the JSON inside that breaks off,
        // so the client fails while parsing and not while reading.
        res.set_content("{\"status\":200,\"data\":", "application/json; charset=utf-8");
        return;
    }
    // Announces 100 bytes, sends the 18 of the fragment, then returns false, which makes httplib
    // give up the transfer. The client is left waiting for bytes that never come and sees a broken
    // connection.
    res.set_content_provider(100, "application/json", [](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset > 0)
            return false;
        static const char part[] = "{\"status\":200,\"sta";
        // One less than the array's size leaves out the terminating zero byte.
        sink.write(part, sizeof part - 1);
        return false;
    });
}

// The handler of a request that moves money, with the drops a test asked for.
standin::Handler droppable(const std::string& path, standin::Handler handler)
{
    // The drop is looked up at each request, not when the route is registered, so a drop posted
    // later takes effect on a running server. The wrapper sits outside the handler's own checks: a
    // request dropped before acting reaches neither the fault check nor the sign-in check.
    return [path, handler = std::move(handler)](Call& call) {
        auto it = state().drops.find(path);
        if (it == state().drops.end() || it->second.times <= 0) {
            handler(call);
            return;
        }
        // A copy, because the entry may be erased on the next step while its settings are still
        // needed below.
        const Drop drop = it->second;
        // Counted before the handler runs. With times 1 the entry goes now, this request is
        // spoiled, and the next one is answered normally.
        if (--it->second.times <= 0)
            state().drops.erase(it);
        if (drop.acted)
            handler(call);
        spoil(call.res, drop.garbled);
    };
}

// Uses up one "not yet paid" answer if one is waiting. The order's own counter goes first and the
// one for any order second, and just one of them is lowered: with 1 for this order and 1 for any,
// this order is told "not yet paid" twice.
bool takeUnpaid(const QString& orderSn)
{
    for (const QString& key : {orderSn, QString()}) {
        auto it = state().unpaid.find(key);
        if (it != state().unpaid.end() && it->second > 0) {
            --it->second;
            return true;
        }
    }
    return false;
}

// Checks and credits one receipt; answers the call.
void receipt(Call& call, const QString& orderSn, const QString& passport, const QString& receiptData, bool sandbox)
{
    // Comes before every other check and changes nothing but the counter, so even an unknown order
    // is told to retry, and the same post can succeed later.
    if (state().busy > 0) {
        --state().busy;
        standin::replyEnvelope(call.res, 40164, QStringLiteral("服务繁忙，请稍后重试"), QJsonObject());
        return;
    }
    // An order posted to the other stage's endpoint is treated as unknown, so a sandbox receipt
    // cannot credit an ordinary order, nor the reverse.
    auto it = state().orders.find(orderSn);
    if (it == state().orders.end() || it->second.sandbox != sandbox) {
        standin::replyEnvelope(call.res, 40160, QStringLiteral("订单不存在"), QJsonObject());
        return;
    }
    Order& order = it->second;
    // A sandbox post is not matched against the order's buyer, since a device may not know its
    // passport yet. The credit goes to the passport stored in the order in either case.
    if (!sandbox && order.passport != passport) {
        standin::replyEnvelope(call.res, 40163, QStringLiteral("订单不属于该账号"), QJsonObject());
        return;
    }
    const std::optional<QJsonObject> payload = verifiedReceipt(receiptData);
    if (!payload) {
        standin::replyEnvelope(call.res, 40161, QStringLiteral("支付凭证无效"), QJsonObject());
        return;
    }
    // This transaction id identifies the payment. It is the key that ties a payment to one order,
    // so a receipt without it is refused below.
    const QString payment = payload->value(QStringLiteral("original_transaction_id")).toString();
    const QString username = payload->value(QStringLiteral("application_username")).toString();
    // The receipt must be for the product ordered. The order number inside it is optional: an
    // empty one is let through, but one that is present has to name this order.
    if (payload->value(QStringLiteral("product_id")).toString() != order.commodityId
        || (!username.isEmpty() && username != orderSn) || payment.isEmpty()) {
        standin::replyEnvelope(call.res, 40162, QStringLiteral("支付凭证与订单不符"), QJsonObject());
        return;
    }
    // A payment already recorded for this same order passes on purpose and is answered by the
    // finished-order check below; that is how a repeated post gets its success.
    const auto used = state().payments.find(payment);
    if (used != state().payments.end() && used->second != orderSn) {
        standin::replyEnvelope(call.res, 40162, QStringLiteral("支付凭证已用于其他订单"), QJsonObject());
        return;
    }
    QJsonObject data{{QStringLiteral("order_sn"), orderSn}};
    if (sandbox)
        data.insert(QStringLiteral("passport"), order.passport);
    // Has to come before the grant. If the first reply was lost after acting, the client posts
    // again, gets pay_status 4 here, and neither the rights nor the credit count change.
    if (order.status == 3) {
        data.insert(QStringLiteral("pay_status"), 4);
        standin::replyEnvelope(call.res, 200, QString(), data);
        return;
    }
    // Asked after all the checks, so a refused receipt does not use up a planned "not yet paid"
    // answer. The order stays at status 0 and the same receipt can be posted again.
    if (takeUnpaid(orderSn)) {
        data.insert(QStringLiteral("pay_status"), 0);
        standin::replyEnvelope(call.res, 200, QString(), data);
        return;
    }
    // The credit and the marks that prevent a second one belong together: leaving out the status
    // would let the next post grant again, and leaving out the payment entry would let it pay for
    // another order.
    grant(order.passport, sandbox, order.privilegeId, order.amount);
    order.status = 3;
    order.payment = payment;
    ++order.credits;
    state().payments[payment] = orderSn;
    data.insert(QStringLiteral("pay_status"), 4);
    standin::replyEnvelope(call.res, 200, QString(), data);
}

// --- films

QJsonObject filmOffer(const QString& aid, const QString& name)
{
    // A film's commodity id is its album id plus 100000, so album 1001 is sold as 101001.
    // exchangeFilm() subtracts the same number to find the album again; both have to change
    // together.
    return QJsonObject{{QStringLiteral("id"), 100000 + aid.toLongLong()},
                       {QStringLiteral("name"), QStringLiteral("单片《%1》").arg(name)},
                       {QStringLiteral("description"), QStringLiteral("兑换后48小时内可观看")},
                       {QStringLiteral("buy_type"), 1},
                       {QStringLiteral("plat"), 3},
                       {QStringLiteral("price"), 500},
                       {QStringLiteral("oriPrice"), 800},
                       {QStringLiteral("privilegeAmount"), 0},
                       {QStringLiteral("pay_method"), QJsonArray{QStringLiteral("f_coin")}},
                       {QStringLiteral("pay_price"), QJsonObject{{QStringLiteral("f_coin"), kFilmCoins}}}};
}

QJsonObject vipOffer(const QJsonObject& package)
{
    // Keeps the package's own id, which lets prepay() find the package again when the client
    // orders this offer.
    QJsonObject offer{{QStringLiteral("id"), package.value(QStringLiteral("id"))},
                      {QStringLiteral("name"), package.value(QStringLiteral("name"))},
                      {QStringLiteral("description"), package.value(QStringLiteral("description"))},
                      {QStringLiteral("buy_type"), 3},
                      {QStringLiteral("plat"), 3},
                      {QStringLiteral("price"), package.value(QStringLiteral("price"))},
                      {QStringLiteral("oriPrice"), package.value(QStringLiteral("oriPrice"))},
                      {QStringLiteral("privilegeAmount"), package.value(QStringLiteral("privilegeAmount"))},
                      {QStringLiteral("pay_method"), QJsonArray{QStringLiteral("ios_iap")}},
                      {QStringLiteral("pay_price"),
                       QJsonObject{{QStringLiteral("ios_iap"), package.value(QStringLiteral("price"))}}}};
    return offer;
}

// Says that the film was bought at some time, and stays true after its viewing time is over.
// Whether it may be watched now is for holdsFilm() to answer.
bool boughtFilm(const QString& passport, const QString& aid)
{
    const auto it = state().films.find(passport);
    return it != state().films.end() && std::find(it->second.begin(), it->second.end(), aid) != it->second.end();
}

// When the viewing time of a bought film ends (ms since 1970); 0 until its first play.
qint64 filmEnd(const QString& passport, const QString& aid)
{
    // Looked up with find() and not with [], so that asking about a film does not leave an empty
    // entry behind.
    const auto plays = state().firstPlays.find(passport);
    if (plays == state().firstPlays.end())
        return 0;
    const auto play = plays->second.find(aid);
    // A film first played at time t ends at t + 172800000.
    return play == plays->second.end() ? 0 : play->second + kFilmViewingMs;
}

// Bought, and its viewing time not over.
bool holdsFilm(const QString& passport, const QString& aid)
{
    if (!boughtFilm(passport, aid))
        return false;
    // An end of 0 means not played yet: the film is held without a time limit, and the clock
    // starts with filmPlayed().
    const qint64 end = filmEnd(passport, aid);
    return end == 0 || end > nowMs();
}

// Answers buyers and strangers alike: the offers do not depend on who asks, and an unknown buyer
// merely gets no account-specific state. Three parts make up the reply: the offers to show for
// this film, all VIP packages, and what the buyer already has.
void filmCommodities(Call& call, bool sandbox)
{
    const QString passport = param(call, "passport");
    const QString aid = param(call, "aid");
    const std::optional<QJsonObject> album = standin::album(call, aid);
    const QString name = album ? album->value(QStringLiteral("name")).toString() : aid;
    // The review stage has no token to check, so there a passport that is not empty is enough.
    const bool known = sandbox ? !passport.isEmpty() : accounts::signedIn(passport, param(call, "auth_token"));

    QJsonArray comidities;
    for (const QJsonValue& value : packagesOf(3))
        comidities.append(vipOffer(value.toObject()));
    const QJsonObject film = filmOffer(aid, name);
    // The first VIP package in the file stands for membership next to the film's own offer.
    const QJsonObject vip = comidities.isEmpty() ? QJsonObject() : comidities.first().toObject();

    QJsonArray cate;
    // An album id that is not a number converts to 0 and so gets both offers, like any ordinary
    // album.
    const int kind = aid.toInt();
    if (kind == 1002)
        cate = QJsonArray{vip};
    else if (kind == 1005)
        cate = QJsonArray{film};
    else if (kind != 1003)
        cate = QJsonArray{film, vip};

    QJsonObject data{{QStringLiteral("cate_comodities"), cate}, {QStringLiteral("comidities"), comidities}};
    // Stays 0 for an unknown buyer, which makes the membership branch below fail without a further
    // test.
    const qint64 end = known ? vipEnd(rightsOf(passport, sandbox)) : 0;
    // The single purchase is tested before membership, so a member who also bought the film sees
    // the purchase and its viewing time. Album 1004 counts as bought for everyone, even without
    // signing in.
    if (kind == 1004 || (known && holdsFilm(passport, aid))) {
        // 0 until the first play, in which case expire_in is 0 as well; buy_status is what tells
        // the client that the film is held.
        const qint64 filmEnds = known ? filmEnd(passport, aid) : 0;
        data.insert(QStringLiteral("user_info"),
                    QJsonObject{{QStringLiteral("buy_status"), 1},
                                {QStringLiteral("buy_type"), 1},
                                {QStringLiteral("expire_time"), filmEnds},
                                {QStringLiteral("expire_in"), filmEnds > 0 ? filmEnds - nowMs() : 0}});
    } else if (kind != 1003 && kind != 1005 && end > nowMs()) {
        // Membership does not open album 1005, which is why the condition leaves it out and a
        // member is still shown as not holding it.
        data.insert(QStringLiteral("user_info"),
                    QJsonObject{{QStringLiteral("buy_status"), 1}, {QStringLiteral("buy_type"), 3},
                                {QStringLiteral("expire_time"), end}, {QStringLiteral("expire_in"), end - nowMs()}});
    } else if (kind != 1003) {
        // The free album 1003 gets no user_info at all; for the rest, status 2 says there is
        // nothing bought that covers the film.
        data.insert(QStringLiteral("user_info"),
                    QJsonObject{{QStringLiteral("buy_status"), 2}, {QStringLiteral("buy_type"), 0},
                                {QStringLiteral("expire_time"), 0}, {QStringLiteral("expire_in"), 0}});
    }
    standin::replyEnvelope(call.res, 200, QString(), data);
}

// A film exchanged for coins: the offer's coins taken, the film recorded.
void exchangeFilm(Call& call, const QString& passport, const QString& commodityId, bool sandbox)
{
    // 101001 gives album 1001. An id of 100000 or less, or text that is no number and reads as 0,
    // ends at zero or below and is refused.
    const qint64 aid = commodityId.toLongLong() - 100000;
    if (aid <= 0) {
        standin::replyEnvelope(call.res, 40401, QStringLiteral("商品不存在"), QJsonObject());
        return;
    }
    const QString album = QString::number(aid);
    // Tested before the balance, so a buyer who holds the film is told so even when short of
    // coins, and no coins are taken twice for one viewing period.
    if (holdsFilm(passport, album)) {
        standin::replyEnvelope(call.res, 40171, QStringLiteral("您已兑换过本片"), QJsonObject());
        return;
    }
    const QJsonArray rights = rightsOf(passport, sandbox);
    if (coinsOf(rights) < kFilmCoins) {
        standin::replyEnvelope(call.res, 40170, QStringLiteral("影币余额不足"), QJsonObject());
        return;
    }
    // Nothing has been changed up to here, so each refusal above leaves coins and films as they
    // were. From this point on there is no way to fail.
    setRights(passport, sandbox, withRight(rights, coinRight(coinsOf(rights) - kFilmCoins)));
    // Bought again once its viewing time was over: a new time, from its next first play.
    std::erase(state().films[passport], album);
    // Without this the old first play would still count, and the film just paid for would be over
    // from the start.
    state().firstPlays[passport].erase(album);
    // Appended at the end because boughtFilms() lists from the back; a film bought again moves to
    // the top of the list.
    state().films[passport].push_back(album);
    // Recorded as finished straight away, as coins need no receipt. The order exists for the
    // purchase records and the credit count.
    Order& order = makeOrder(passport, commodityId, QStringLiteral("f_coin"), sandbox);
    const std::optional<QJsonObject> found = standin::album(call, album);
    order.title = found ? found->value(QStringLiteral("name")).toString() : album;
    order.price = kFilmCoins;
    order.status = 3;
    order.credits = 1;
    standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("order_sn"), order.orderSn}});
}

// Opens an order, or completes it at once when coins pay for it. Sign-in is required outside the
// review stage, where the passport may be missing altogether.
void prepay(Call& call, bool sandbox)
{
    const QString passport = param(call, "passport");
    const QString commodityId = param(call, "commodity_id");
    const QString payMethod = param(call, "pay_method");
    if (!sandbox && !accounts::signedIn(passport, param(call, "auth_token"))) {
        standin::replyEnvelope(call.res, 401, QStringLiteral("登录已过期，请重新登录"), QJsonObject());
        return;
    }
    // Branches off before the package lookup, because a film's commodity id is in no package list
    // and would be refused there.
    if (payMethod == QLatin1String("f_coin")) {
        exchangeFilm(call, passport, commodityId, sandbox);
        return;
    }
    const std::optional<QJsonObject> found = package(commodityId);
    if (payMethod != QLatin1String("ios_iap") || !found) {
        standin::replyEnvelope(call.res, 40401, QStringLiteral("商品不存在"), QJsonObject());
        return;
    }
    // Left unpaid. The right and amount are copied from the package now, and receipt() later
    // grants these copies, not whatever the package list says by then.
    Order& order = makeOrder(passport, commodityId, payMethod, sandbox);
    order.title = found->value(QStringLiteral("name")).toString();
    order.price = found->value(QStringLiteral("price")).toInteger();
    order.privilegeId = int(found->value(QStringLiteral("privilegeId")).toInteger());
    order.amount = found->value(QStringLiteral("privilegeAmount")).toInteger();
    standin::replyEnvelope(call.res, 200, QString(),
                           QJsonObject{{QStringLiteral("order_sn"), order.orderSn},
                                       {QStringLiteral("price"), order.price},
                                       {QStringLiteral("title"), order.title}});
}

// Pages through the bought films, those whose viewing time is over included; the client can tell
// them by expire_time.
void boughtFilms(Call& call, const QString& passport)
{
    const auto it = state().films.find(passport);
    const std::vector<QString> films = it == state().films.end() ? std::vector<QString>() : it->second;
    // Here the cursor is the number of films already shown, counted from the newest. With five
    // films, cursor 2 and page size 2, the loop starts at index 5 - 1 - 2 = 2, returns films 2 and
    // 1, and answers cursor 4. A cursor past the end gives an empty page.
    const qint64 cursor = std::max<qint64>(0, param(call, "cursor").toLongLong());
    // A missing size reads as 0 and becomes 1, which also keeps the page count further down from
    // dividing by zero.
    const qint64 pageSize = std::clamp<qint64>(param(call, "page_size").toLongLong(), 1, 100);
    QJsonArray content;
    // Newest first.
    for (qint64 i = qint64(films.size()) - 1 - cursor; i >= 0 && content.size() < pageSize; --i) {
        const QString aid = films[size_t(i)];
        const std::optional<QJsonObject> album = standin::album(call, aid);
        // The video id is made from the album id: album 1001 gets 100101. Without a catalogue
        // entry the album id serves as the name and the picture stays empty.
        content.append(
            QJsonObject{{QStringLiteral("aid"), aid.toLongLong()},
                        {QStringLiteral("vid"), aid.toLongLong() * 100 + 1},
                        {QStringLiteral("expire_time"), filmEnd(passport, aid)},
                        {QStringLiteral("hor_big_pic"),
                         album ? album->value(QStringLiteral("horz_image_320x180")).toString() : QString()},
                        {QStringLiteral("album_name"), album ? album->value(QStringLiteral("name")).toString() : aid},
                        {QStringLiteral("system_time"), nowMs()}});
    }
    const qint64 total = qint64(films.size());
    standin::replyEnvelope(call.res, 200, QString(),
                           QJsonObject{{QStringLiteral("cursor"), cursor + content.size()},
                                       {QStringLiteral("page_size"), pageSize},
                                       {QStringLiteral("total"), total},
                                       {QStringLiteral("total_page"), (total + pageSize - 1) / pageSize},
                                       {QStringLiteral("content"), content}});
}

// Ids and times go out as text, while price and status stay numbers. The purchase records read
// "id" back as text for their cursor, so its form matters there. The update time repeats the
// creation time, since no separate one is kept.
QJsonObject orderJson(const Order& order)
{
    return QJsonObject{{QStringLiteral("id"), QString::number(order.id)},
                       {QStringLiteral("createdAt"), QString::number(order.createdAt)},
                       {QStringLiteral("orderSn"), order.orderSn},
                       {QStringLiteral("passport"), order.passport},
                       {QStringLiteral("payMethod"), order.payMethod},
                       {QStringLiteral("plat"), QStringLiteral("3")},
                       {QStringLiteral("price"), order.price},
                       {QStringLiteral("status"), order.status},
                       {QStringLiteral("statusDesc"), order.status == 3 ? QStringLiteral("已完成") : QStringLiteral("未支付")},
                       {QStringLiteral("title"), order.title},
                       {QStringLiteral("updatedAt"), QString::number(order.createdAt)},
                       {QStringLiteral("privilegeId"), QString::number(order.privilegeId)},
                       {QStringLiteral("orderAddition"), QStringLiteral("{}")}};
}

// Writes the 401 reply itself. On false the caller has to return at once, or it would answer the
// same call twice.
bool requireSignIn(Call& call)
{
    if (accounts::signedIn(param(call, "passport"), param(call, "auth_token")))
        return true;
    standin::replyEnvelope(call.res, 401, QStringLiteral("登录已过期，请重新登录"), QJsonObject());
    return false;
}

// What the store keeps across runs (--state-file): orders and the payments that
// credited them, bought films, cards and which were used, the numbering. Test controls
// (unpaid and busy answers) last one run; packages and the receipt key are read anew.
QJsonObject keptState()
{
    // The order number is the key of each entry and is not repeated inside it; loadKept() takes it
    // back from the key. Each name used here has to match the one read there.
    QJsonObject orders;
    for (const auto& [orderSn, order] : state().orders) {
        orders.insert(orderSn, QJsonObject{{QStringLiteral("passport"), order.passport},
                                           {QStringLiteral("commodityId"), order.commodityId},
                                           {QStringLiteral("payMethod"), order.payMethod},
                                           {QStringLiteral("title"), order.title},
                                           {QStringLiteral("sandbox"), order.sandbox},
                                           {QStringLiteral("price"), order.price},
                                           {QStringLiteral("privilegeId"), order.privilegeId},
                                           {QStringLiteral("amount"), order.amount},
                                           {QStringLiteral("status"), order.status},
                                           {QStringLiteral("credits"), order.credits},
                                           {QStringLiteral("payment"), order.payment},
                                           {QStringLiteral("id"), order.id},
                                           {QStringLiteral("createdAt"), order.createdAt}});
    }
    QJsonObject payments;
    for (const auto& [payment, orderSn] : state().payments)
        payments.insert(payment, orderSn);
    QJsonObject films;
    for (const auto& [passport, albums] : state().films) {
        // An array, because the sequence of purchases carries meaning: boughtFilms() relies on it
        // for "newest first".
        QJsonArray list;
        for (const QString& album : albums)
            list.append(album);
        films.insert(passport, list);
    }
    QJsonObject firstPlays;
    for (const auto& [passport, plays] : state().firstPlays) {
        QJsonObject albums;
        for (const auto& [album, at] : plays)
            albums.insert(album, at);
        firstPlays.insert(passport, albums);
    }
    QJsonObject cards;
    for (const auto& [cardNo, card] : state().cards)
        cards.insert(cardNo, QJsonObject{{QStringLiteral("privilegeId"), card.privilegeId},
                                         {QStringLiteral("amount"), card.amount}});
    QJsonArray usedCards;
    for (const QString& cardNo : state().usedCards)
        usedCards.append(cardNo);
    return QJsonObject{{QStringLiteral("orders"), orders},         {QStringLiteral("payments"), payments},
                       {QStringLiteral("films"), films},           {QStringLiteral("firstPlays"), firstPlays},
                       {QStringLiteral("cards"), cards},           {QStringLiteral("usedCards"), usedCards},
                       {QStringLiteral("nextId"), state().nextId}, {QStringLiteral("nextDevice"), state().nextDevice}};
}

void loadKept(const QJsonObject& kept)
{
    // Adds to the current state without clearing it. Orders, payments and cards with a known key
    // are overwritten, and a section missing from the file reads as empty and is skipped.
    const QJsonObject orders = kept.value(QStringLiteral("orders")).toObject();
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        Order order;
        order.orderSn = it.key();
        order.passport = entry.value(QStringLiteral("passport")).toString();
        order.commodityId = entry.value(QStringLiteral("commodityId")).toString();
        order.payMethod = entry.value(QStringLiteral("payMethod")).toString();
        order.title = entry.value(QStringLiteral("title")).toString();
        order.sandbox = entry.value(QStringLiteral("sandbox")).toBool();
        order.price = entry.value(QStringLiteral("price")).toInteger();
        order.privilegeId = entry.value(QStringLiteral("privilegeId")).toInt();
        order.amount = entry.value(QStringLiteral("amount")).toInteger();
        order.status = entry.value(QStringLiteral("status")).toInt();
        order.credits = entry.value(QStringLiteral("credits")).toInt();
        order.payment = entry.value(QStringLiteral("payment")).toString();
        order.id = entry.value(QStringLiteral("id")).toInteger();
        order.createdAt = entry.value(QStringLiteral("createdAt")).toInteger();
        state().orders[order.orderSn] = order;
    }
    const QJsonObject payments = kept.value(QStringLiteral("payments")).toObject();
    for (auto it = payments.begin(); it != payments.end(); ++it)
        state().payments[it.key()] = it.value().toString();
    const QJsonObject films = kept.value(QStringLiteral("films")).toObject();
    for (auto it = films.begin(); it != films.end(); ++it) {
        // Films are appended to what is there, so loading the same file into a filled state would
        // list them twice; it belongs after a reset.
        std::vector<QString>& albums = state().films[it.key()];
        for (const QJsonValue& album : it.value().toArray())
            albums.push_back(album.toString());
    }
    const QJsonObject firstPlays = kept.value(QStringLiteral("firstPlays")).toObject();
    for (auto it = firstPlays.begin(); it != firstPlays.end(); ++it) {
        const QJsonObject albums = it.value().toObject();
        for (auto album = albums.begin(); album != albums.end(); ++album)
            state().firstPlays[it.key()][album.key()] = album.value().toInteger();
    }
    const QJsonObject cards = kept.value(QStringLiteral("cards")).toObject();
    for (auto it = cards.begin(); it != cards.end(); ++it) {
        const QJsonObject card = it.value().toObject();
        state().cards[it.key()] = Card{card.value(QStringLiteral("privilegeId")).toInt(3),
                                       card.value(QStringLiteral("amount")).toInteger(30)};
    }
    for (const QJsonValue& cardNo : kept.value(QStringLiteral("usedCards")).toArray())
        state().usedCards.insert(cardNo.toString());
    // Never a number given before.
    state().nextId = std::max(state().nextId, kept.value(QStringLiteral("nextId")).toInteger());
    // Taking the larger value covers both cases: a fresh 1 and a kept 12 continue with 12, while a
    // file without the field reads as 0 and leaves the 1.
    state().nextDevice = std::max(state().nextDevice, kept.value(QStringLiteral("nextDevice")).toInt());
}

}  // namespace

bool standin::store::holdsFilm(const QString& passport, const QString& aid)
{
    // The leading :: picks the helper of this file. Without it the name would find this very
    // function, which would then call itself without end.
    return ::holdsFilm(passport, aid);
}

// Starts the viewing time of a bought film. Later calls change nothing, because try_emplace()
// keeps an existing entry, so watching again does not extend the 48 hours.
void standin::store::filmPlayed(const QString& passport, const QString& aid)
{
    // A film that is not held gets no entry, so a member watching without having bought it starts
    // no clock for a purchase made later.
    if (::holdsFilm(passport, aid))
        state().firstPlays[passport].try_emplace(aid, nowMs());
}

// Removes a buyer's films, orders and payments. Used cards stay used, so deleting an account does
// not make its cards valid again.
void standin::store::forgetBuyer(const QString& passport)
{
    state().films.erase(passport);
    state().firstPlays.erase(passport);
    // Must run before the orders are erased: a payment knows its buyer only through its order, and
    // with the orders gone each lookup would miss and the payments would stay behind.
    std::erase_if(state().payments, [&](const auto& entry) {
        const auto order = state().orders.find(entry.second);
        return order != state().orders.end() && order->second.passport == passport;
    });
    std::erase_if(state().orders, [&](const auto& entry) { return entry.second.passport == passport; });
}

// Loads the store's data once, then registers its routes. The handlers share one sequence: an
// injected fault is tested first and ends the call before any state is touched, then sign-in where
// it is required, then the work and one reply.
STANDIN_AREA(store)
{
    {
        // If the file cannot be opened the package lists stay empty; the server still runs, but
        // package() then finds nothing and every in-app purchase order is refused as an unknown
        // product.
        QFile file(QString::fromStdString(router.dataFolder()) + QStringLiteral("/store/packages.json"));
        if (file.open(QIODevice::ReadOnly))
            state().packages = QJsonDocument::fromJson(file.readAll()).object();
        state().receiptKey = receiptKey(router.dataFolder());
        // After the packages and the key are in place, since the reset carries both over, and
        // before any kept state is read into it. This call is also what creates the built-in
        // cards.
        resetState();
    }
    router.onReset(resetState);
    router.keep("store", keptState, loadKept);

    // --- offers and hotline

    router.add("GET", Root::Store, "commodities/?", [](Call& call) {
        if (accounts::faulted(call, "commodities"))
            return;
        // A missing or non-numeric id reads as 0 and is refused here, which packagesOf() would
        // otherwise answer with the coin list.
        const int privilege = param(call, "privilege_id").toInt();
        if (privilege != 3 && privilege != 4) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("参数错误"), QJsonObject());
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("commodities"), packagesOf(privilege)}});
    });

    router.add("GET", Root::Store, "privilege/contact/?", [](Call& call) {
        if (accounts::faulted(call, "privilege/contact"))
            return;
        // The hotlines are keyed by the privilege id as text. Each missing level gives an empty
        // object, so one test at the end covers a missing file, a missing section and an unknown
        // id.
        const QJsonObject contact =
            state().packages.value(QStringLiteral("contact")).toObject().value(param(call, "privilege_id")).toObject();
        if (contact.isEmpty()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("没有客服热线"), QJsonObject());
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("contact"), contact}});
    });

    // --- orders and receipts

    router.add("GET", Root::Store, "order/prepay/?", droppable("order/prepay", [](Call& call) {
                   if (!accounts::faulted(call, "order/prepay"))
                       prepay(call, false);
               }));
    router.add("GET", Root::Store, "sandbox/order/prepay/?", droppable("sandbox/order/prepay", [](Call& call) {
                   if (!accounts::faulted(call, "sandbox/order/prepay"))
                       prepay(call, true);
               }));

    router.add("POST", Root::Store, "order/receipt/?", droppable("order/receipt", [](Call& call) {
                   if (accounts::faulted(call, "order/receipt"))
                       return;
                   const QString passport = param(call, "passport");
                   // Before receipt(), so a post from a buyer who is not signed in does not use up
                   // a planned busy or unpaid answer.
                   if (!accounts::signedIn(passport, param(call, "auth_token"))) {
                       standin::replyEnvelope(call.res, 401, QStringLiteral("登录已过期，请重新登录"), QJsonObject());
                       return;
                   }
                   receipt(call, param(call, "order_sn"), passport, param(call, "receipt_data"), false);
               }));

    router.add("POST", Root::Store, "sandbox/order/receipt/?", droppable("sandbox/order/receipt", [](Call& call) {
                   if (accounts::faulted(call, "sandbox/order/receipt"))
                       return;
                   const QString orderSn = param(call, "order_sn");
                   // Done ahead of receipt(), which credits the order's passport and returns it to
                   // the device. With nextDevice 7 the device becomes sandbox-0007. The passport
                   // stays with the order even if this receipt is refused, so the next try uses
                   // the same one and takes no new number.
                   auto it = state().orders.find(orderSn);
                   // A device without a store passport gets one with its first purchase.
                   if (it != state().orders.end() && it->second.passport.isEmpty() && it->second.status != 3)
                       it->second.passport =
                           QStringLiteral("sandbox-%1").arg(state().nextDevice++, 4, 10, QLatin1Char('0'));
                   receipt(call, orderSn, param(call, "passport"), param(call, "receipt_data"), true);
               }));

    // --- films

    router.add("GET", Root::Store, "film/commodities/?", [](Call& call) {
        if (!accounts::faulted(call, "film/commodities"))
            filmCommodities(call, false);
    });
    router.add("GET", Root::Store, "film/sandbox/commodities/?", [](Call& call) {
        if (!accounts::faulted(call, "film/sandbox/commodities"))
            filmCommodities(call, true);
    });
    router.add("GET", Root::Store, "film/my/?", [](Call& call) {
        // The order of the two tests matters: once a fault applies, the sign-in check is not run
        // and cannot write a reply of its own.
        if (accounts::faulted(call, "film/my") || !requireSignIn(call))
            return;
        boughtFilms(call, param(call, "passport"));
    });
    router.add("GET", Root::Store, "film/sandbox/my/?", [](Call& call) {
        if (!accounts::faulted(call, "film/sandbox/my"))
            boughtFilms(call, param(call, "passport"));
    });

    // --- cards

    router.add(
        "POST", Root::Store, "card/active/?", droppable("card/active", [](Call& call) {
            if (accounts::faulted(call, "card/active") || !requireSignIn(call))
                return;
            // Spaces around a typed or pasted number are dropped, and the trimmed form is also
            // what gets marked as used, so the same card with a space added does not count as a
            // new one.
            const QString cardNo = param(call, "card_no").trimmed();
            // Cards of this area first, then those the account area's control made.
            QJsonArray granted;
            auto it = state().cards.find(cardNo);
            if (it != state().cards.end()) {
                const bool vip = it->second.privilegeId == 3;
                // Amount and id are text here, so the loop below reads both through a variant and
                // handles numbers from the account area's cards the same way.
                granted.append(
                    QJsonObject{{QStringLiteral("amount"), QString::number(it->second.amount)},
                                {QStringLiteral("id"), QString::number(it->second.privilegeId)},
                                {QStringLiteral("name"), vip ? QStringLiteral("VIP会员") : QStringLiteral("影币")},
                                {QStringLiteral("unit"), vip ? QStringLiteral("天") : QStringLiteral("个")},
                                {QStringLiteral("cateId"), QStringLiteral("1")}});
            } else if (const std::optional<QJsonArray> rights = accounts::cardRights(cardNo)) {
                granted = *rights;
            } else {
                standin::replyEnvelope(call.res, 40180, QStringLiteral("兑换码无效"), QJsonObject());
                return;
            }
            // The insertion is test and mark in one: it reports false if the number was already
            // there. It follows the lookup, so an invalid number is not recorded, and precedes the
            // grant, so a card pays out once even if the reply is then dropped.
            if (!state().usedCards.insert(cardNo).second) {
                standin::replyEnvelope(call.res, 40181, QStringLiteral("该兑换码已使用"), QJsonObject());
                return;
            }
            const QString passport = param(call, "passport");
            for (const QJsonValue& value : granted) {
                const QJsonObject right = value.toObject();
                const int privilege = right.value(QStringLiteral("id")).toVariant().toInt();
                const qint64 amount = right.value(QStringLiteral("amount")).toVariant().toLongLong();
                // Other kinds of rights still appear in the reply, but they are neither granted
                // nor recorded here.
                if (privilege != 3 && privilege != 4)
                    continue;
                grant(passport, false, privilege, amount);
                // One order for each right, so a card with both membership and coins leaves two
                // purchase records.
                Order& order = makeOrder(passport, QString(), QStringLiteral("card"), false);
                order.title =
                    privilege == 3 ? QStringLiteral("%1天会员").arg(amount) : QStringLiteral("%1影币").arg(amount);
                order.privilegeId = privilege;
                order.amount = amount;
                order.status = 3;
                order.credits = 1;
            }
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("privileges"), granted}});
        }));

    // --- rights

    router.add("GET", Root::Store, "user/privileges/?", [](Call& call) {
        if (accounts::faulted(call, "user/privileges") || !requireSignIn(call))
            return;
        const QString passport = param(call, "passport");
        // A membership's remaining days follow the clock.
        QJsonArray rights = accounts::privileges(passport);
        // Changes the answer and not the stored rights. With no membership the end is 0 and the
        // list goes out as it is; an ended one is shown with 0 days.
        if (const qint64 end = vipEnd(rights); end > 0)
            rights = withRight(rights, vipRight(end));
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("privileges"), rights}});
    });

    router.add("GET", Root::Store, "sandbox/user/privileges/?", [](Call& call) {
        if (accounts::faulted(call, "sandbox/user/privileges"))
            return;
        const QString passport = param(call, "passport");
        // No sign-in is asked for at the review stage; the passport and the restore flag are
        // handed back as they came.
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("passport"), passport},
                                           {QStringLiteral("is_restore"), param(call, "is_restore")},
                                           {QStringLiteral("privileges"), accounts::sandboxRights(passport)}});
    });

    router.add("GET", Root::Store, "sandbox/user/binding/?", [](Call& call) {
        if (accounts::faulted(call, "sandbox/user/binding"))
            return;
        const QString passport = param(call, "passport");
        const QString device = param(call, "sandbox_passport");
        if (passport.isEmpty() || device.isEmpty() || !accounts::exists(passport)) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("绑定失败"), QJsonObject());
            return;
        }
        // The device's membership and coins join the account's.
        const QJsonArray deviceRights = accounts::sandboxRights(device);
        // Counted in whole days, rounded down, unlike the days shown to the client: 36 hours left
        // add one day to the account. Through grant() they follow a membership the account already
        // has.
        if (const qint64 end = vipEnd(deviceRights); end > nowMs())
            grant(passport, false, 3, (end - nowMs()) / kDayMs);
        if (const qint64 coins = coinsOf(deviceRights); coins > 0)
            grant(passport, false, 4, coins);
        // Clearing the device's rights makes this a move and not a copy; binding the same device
        // again adds nothing.
        accounts::setSandboxRights(device, QJsonArray());
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("passport"), passport}});
    });

    // --- purchase records

    router.add("GET", Root::Store, "orders/all/?", [](Call& call) {
        if (accounts::faulted(call, "orders/all") || !requireSignIn(call))
            return;
        const QString passport = param(call, "passport");
        // Here the cursor is an order id, not a count as with the films. With orders 9, 7 and 4
        // and page size 2, the first page gives 9 and 7 and the cursor 7, and the next gives 4. An
        // order made in between gets a higher id and so does not shift the pages.
        const qint64 cursor = param(call, "cursor").toLongLong();
        const qint64 pageSize = std::clamp<qint64>(param(call, "page_size").toLongLong(), 1, 100);
        std::vector<const Order*> mine;
        for (const auto& entry : state().orders) {
            if (entry.second.passport == passport && !entry.second.sandbox)
                mine.push_back(&entry.second);
        }
        // The map is sorted by order number, whose random digits say nothing about time, so the
        // newest-first order has to be made here.
        std::sort(mine.begin(), mine.end(), [](const Order* a, const Order* b) { return a->id > b->id; });
        QJsonArray content;
        for (const Order* order : mine) {
            if (cursor > 0 && order->id >= cursor)
                continue;
            if (content.size() >= pageSize)
                break;
            content.append(orderJson(*order));
        }
        // Counts all of the buyer's ordinary orders, whatever the cursor, so the page count stays
        // the same from page to page.
        const qint64 total = qint64(mine.size());
        // An empty page answers 0, and a request with cursor 0 starts again from the newest order.
        const qint64 next = content.isEmpty() ? 0 : content.last().toObject().value(QStringLiteral("id")).toString().toLongLong();
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("cursor"), next},
                                           {QStringLiteral("page_size"), pageSize},
                                           {QStringLiteral("total"), total},
                                           {QStringLiteral("total_page"), (total + pageSize - 1) / pageSize},
                                           {QStringLiteral("content"), content}});
    });

    // --- test control

    router.add("POST", Root::Control, "store/member/?", [](Call& call) {
        const QJsonObject request = body(call);
        const QString passport = request.value(QStringLiteral("passport")).toString();
        const qint64 days = request.value(QStringLiteral("expire_in")).toInteger();
        // Sets the end instead of extending it: the days count from now, whatever membership there
        // was, and a negative number puts the end into the past. "sandbox": true selects the
        // review-stage rights.
        const QJsonObject right = vipRight(nowMs() + days * kDayMs);
        const bool sandbox = request.value(QStringLiteral("sandbox")).toBool();
        setRights(passport, sandbox, withRight(rightsOf(passport, sandbox), right));
        standin::replyJson(call.res, right);
    });
    router.add("POST", Root::Control, "store/coins/?", [](Call& call) {
        const QJsonObject request = body(call);
        const QString passport = request.value(QStringLiteral("passport")).toString();
        const bool sandbox = request.value(QStringLiteral("sandbox")).toBool();
        // Sets the balance to the given count; a missing count reads as 0 and empties it.
        setRights(passport, sandbox,
                  withRight(rightsOf(passport, sandbox), coinRight(request.value(QStringLiteral("count")).toInteger())));
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "store/played/?", [](Call& call) {
        const QJsonObject request = body(call);
        // Overwrites an existing first play, unlike filmPlayed(), so a test can move it back more
        // than 48 hours and see the film end. The album id may be given as a number or as text.
        state().firstPlays[request.value(QStringLiteral("passport")).toString()]
                          [request.value(QStringLiteral("aid")).toVariant().toString()] =
            request.value(QStringLiteral("at")).toInteger();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "store/unpaid/?", [](Call& call) {
        const QJsonObject request = body(call);
        // Without an order number the entry counts for any order, and without "times" for one
        // answer. The value replaces what was left over, so 0 cancels it.
        state().unpaid[request.value(QStringLiteral("order_sn")).toString()] =
            request.value(QStringLiteral("times")).toInt(1);
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "store/busy/?", [](Call& call) {
        state().busy = body(call).value(QStringLiteral("times")).toInt(1);
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "store/drop/?", [](Call& call) {
        const QJsonObject request = body(call);
        // Replaces an earlier drop on the same path. "times": 0 switches it off, since droppable()
        // passes requests through when none are left.
        state().drops[request.value(QStringLiteral("path")).toString().toStdString()] =
            Drop{request.value(QStringLiteral("acted")).toBool(),
                 request.value(QStringLiteral("reply")).toString() == QLatin1String("garbled"),
                 request.value(QStringLiteral("times")).toInt(1)};
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "store/card/?", [](Call& call) {
        const QJsonObject request = body(call);
        // Redefining a card does not clear its used mark: a number already redeemed is still
        // answered as used until the state is reset.
        state().cards[request.value(QStringLiteral("card_no")).toString()] =
            Card{request.value(QStringLiteral("privilege_id")).toInt(3),
                 request.value(QStringLiteral("amount")).toInteger(30)};
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("GET", Root::Control, "store/order/?", [](Call& call) {
        const auto it = state().orders.find(param(call, "order_sn"));
        if (it == state().orders.end()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("unknown order"), QJsonObject(), 404);
            return;
        }
        // The credit count and the payment stand beside the order because orderJson(), which also
        // serves the client's purchase records, leaves them out.
        standin::replyJson(call.res, QJsonObject{{QStringLiteral("order"), orderJson(it->second)},
                                                 {QStringLiteral("credits"), it->second.credits},
                                                 {QStringLiteral("payment"), it->second.payment}});
    });
    router.add("GET", Root::Control, "store/credits/?", [](Call& call) {
        const QString passport = param(call, "passport");
        QJsonArray orders;
        int credits = 0;
        for (const auto& entry : state().orders) {
            // Unlike the purchase records this takes sandbox orders too. One unpaid order, one
            // credited order and one film exchange give a total of 2.
            if (entry.second.passport != passport)
                continue;
            orders.append(QJsonObject{{QStringLiteral("order_sn"), entry.first},
                                      {QStringLiteral("credits"), entry.second.credits},
                                      {QStringLiteral("status"), entry.second.status}});
            credits += entry.second.credits;
        }
        standin::replyJson(call.res, QJsonObject{{QStringLiteral("orders"), orders}, {QStringLiteral("credits"), credits}});
    });
}
