/*
 * Simulates an in-app store: a queue of payment transactions kept in a JSON file, a confirmation
 * step, signed receipts, product lookups and the controls tests use to steer them. A payment
 * enters as Purchasing, waits in m_asking or is answered at once by the confirmation setting, and
 * complete then gives it its next state, saves and notifies. Observers are told through
 * Dispatch::mainAsync, after the change has been made in memory. The queue and the Settings both
 * live in Services, and StoreTesting works on the same objects the application uses. A settled
 * transaction stays in the file until finishTransaction removes it.
 */
#include "platform/store/PaymentQueue.h"

#include "platform/store/PaymentSheet.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/store/ProductsRequest.h"
#include "platform/store/StoreConfig.h"
#include "platform/store/StoreTesting.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

#include <deque>
#include <optional>

namespace platform {

namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner;
// 16 MiB, or 16777216 bytes. The same bound applies to the bundle's product list in
// listedProducts.
constexpr qint64 kMaxQueueFile = 16 * 1024 * 1024;

// What a test made of the store; reset with the container, like the queue.
struct Settings {
    // Unset and empty differ: unset falls back to the bundle's list and sells every identifier
    // asked for, while an empty list sells none.
    std::optional<QList<Product>> products;
    bool canMakePayments = true;
    Error productsError;
    StoreTesting::Confirmation confirmation = StoreTesting::Confirmation::Ask;
    // One step is taken from the front for each payment added; see addPayment.
    std::deque<StoreTesting::Step> script;
    // The bundle's product list, read once.
    std::optional<QList<Product>> listed;
};

struct SettingsHolder {
    Settings settings;
};

Settings& settings()
{
    return Services::get<SettingsHolder>().settings;
}

QString folder()
{
    return Paths::root() + QStringLiteral("/Library/StoreKit");
}

QString stateFile()
{
    return folder() + QStringLiteral("/queue.json");
}

// The URL-safe alphabet holds no dot, which is why makeReceipt can join its two parts with one.
QByteArray base64url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QJsonObject paymentToJson(const Payment& payment)
{
    return QJsonObject{{QStringLiteral("product"), payment.productIdentifier},
                       {QStringLiteral("quantity"), payment.quantity},
                       {QStringLiteral("username"), payment.applicationUsername}};
}

Payment paymentFromJson(const QJsonObject& json)
{
    Payment payment;
    payment.productIdentifier = json.value(QStringLiteral("product")).toString();
    // A missing or non-numeric quantity reads as 1.
    payment.quantity = json.value(QStringLiteral("quantity")).toInt(1);
    payment.applicationUsername = json.value(QStringLiteral("username")).toString();
    return payment;
}

// The state is stored as the number of its enum value, so reordering PaymentTransactionState would
// change the meaning of files already on disk. Error fields are written only when there is an
// error, and their presence is what transactionFromJson tests.
QJsonObject transactionToJson(const PaymentTransaction& t)
{
    QJsonObject json{{QStringLiteral("id"), t.transactionIdentifier},
                     {QStringLiteral("payment"), paymentToJson(t.payment)},
                     {QStringLiteral("state"), int(t.transactionState)},
                     {QStringLiteral("date"), t.transactionDate.toMSecsSinceEpoch()},
                     {QStringLiteral("receipt"), QString::fromLatin1(t.transactionReceipt.toBase64())},
                     {QStringLiteral("original"), t.originalTransactionIdentifier}};
    if (!t.error.isNull()) {
        json.insert(QStringLiteral("errorCode"), t.error.code());
        json.insert(QStringLiteral("errorText"), t.error.localizedDescription());
    }
    return json;
}

// Returns nothing for an entry without an identifier or with a state outside the enum. A missing
// state reads as -1 and is rejected, since 0 would pass for a real state. Deferred is taken as the
// highest value, so a state added after it would need this bound moved.
std::optional<PaymentTransaction> transactionFromJson(const QJsonObject& json)
{
    PaymentTransaction t;
    t.transactionIdentifier = json.value(QStringLiteral("id")).toString();
    const int state = json.value(QStringLiteral("state")).toInt(-1);
    if (t.transactionIdentifier.isEmpty() || state < 0 || state > int(PaymentTransactionState::Deferred))
        return std::nullopt;
    t.transactionState = PaymentTransactionState(state);
    t.payment = paymentFromJson(json.value(QStringLiteral("payment")).toObject());
    t.transactionDate = QDateTime::fromMSecsSinceEpoch(qint64(json.value(QStringLiteral("date")).toDouble()));
    t.transactionReceipt = QByteArray::fromBase64(json.value(QStringLiteral("receipt")).toString().toLatin1());
    t.originalTransactionIdentifier = json.value(QStringLiteral("original")).toString();
    if (json.contains(QStringLiteral("errorCode")))
        t.error = Error(QString::fromLatin1(StoreError::kDomain), json.value(QStringLiteral("errorCode")).toInt(),
                        json.value(QStringLiteral("errorText")).toString());
    return t;
}

// The products the application registered with the store, as the bundle lists them:
// {"products": [{"id": "301", "title": "1个月会员", "price": 1990}, …]} (price in fen).
QList<Product> listedProducts()
{
    Settings& s = settings();
    if (s.listed)
        return *s.listed;
    // The empty list is put in place before the file is opened, so a missing, oversized or broken
    // file is remembered as an empty list and not read again.
    s.listed.emplace();
    QFile file(Bundle::pathForResource(QStringLiteral("store-products"), QStringLiteral("json")));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > kMaxQueueFile)
        return *s.listed;
    for (const QJsonValue& value :
         QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("products")).toArray()) {
        const QJsonObject json = value.toObject();
        const QString id = json.value(QStringLiteral("id")).toString();
        // A missing price becomes -1 and the entry is skipped, while a price of 0 is kept. The
        // conversion below cuts fractions: 1990.7 becomes 1990.
        const double price = json.value(QStringLiteral("price")).toDouble(-1);
        if (!id.isEmpty() && price >= 0)
            s.listed->append(Product{id, json.value(QStringLiteral("title")).toString(), qint64(price)});
    }
    return *s.listed;
}

// The code is the index into texts, so the entries must stay in the order of the StoreError codes.
// A code outside the range, such as 99, gets the text of entry 0 but keeps its own number in the
// Error.
Error storeError(int code)
{
    static const char* const texts[] = {"未知错误", "客户端无效", "已取消付款", "付款无效", "此设备不能付款",
                                        "该产品不可用"};
    const QString text = code >= 0 && code <= StoreError::kStoreProductNotAvailable
        ? QString::fromUtf8(texts[code])
        : QStringLiteral("未知错误");
    return Error(QString::fromLatin1(StoreError::kDomain), code, text);
}

}  // namespace

// Observers cannot exist yet, so what load finds is reported later, when the first one is added.
PaymentQueue::PaymentQueue()
{
    load();
}

PaymentQueue::~PaymentQueue()
{
    // A sheet does not outlive its store (a new launch asks again from the start).
    if (m_sheet)
        m_sheet->dismiss();
}

// Looks in the test's list if one is set, otherwise in the bundle's. An unknown identifier still
// yields a product, with the identifier as its title and a price of 0, so the sheet has something
// to show.
Product PaymentQueue::product(const QString& productIdentifier)
{
    const QList<Product> known = settings().products ? *settings().products : listedProducts();
    for (const Product& product : known) {
        if (product.productIdentifier == productIdentifier)
            return product;
    }
    return Product{productIdentifier, productIdentifier, 0};
}

PaymentQueue& PaymentQueue::defaultQueue()
{
    return Services::get<PaymentQueue>();
}

bool PaymentQueue::canMakePayments()
{
    return settings().canMakePayments;
}

std::optional<PaymentTransaction> PaymentQueue::transaction(const QString& transactionIdentifier) const
{
    for (const PaymentTransaction& t : m_transactions) {
        if (t.transactionIdentifier == transactionIdentifier)
            return t;
    }
    return std::nullopt;
}

// Adding the same observer twice has no effect. The first observer ever added triggers one report
// of everything in the queue at that moment; the flag is set even if the queue is empty, so later
// observers get only later changes.
void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer)
{
    if (!observer)
        return;
    for (const Observer& existing : m_observers) {
        if (existing.observer == observer)
            return;
    }
    Observer entry;
    entry.observer = observer;
    // An observer that is also a QObject is tracked and dropped by liveObservers once destroyed.
    // Any other observer has to be removed by its owner before it dies, because its pointer cannot
    // be checked.
    if (auto* object = dynamic_cast<QObject*>(observer)) {
        entry.guard = object;
        entry.guarded = true;
    }
    m_observers.append(entry);
    if (m_deliveredAtLaunch)
        return;
    m_deliveredAtLaunch = true;
    if (!m_transactions.isEmpty())
        notifyUpdated(m_transactions);
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer)
{
    m_observers.removeIf([observer](const Observer& entry) { return entry.observer == observer; });
}

// Forgets destroyed observers, then copies the pointers out, so a callback that adds or removes
// observers does not disturb the list being walked.
QList<PaymentTransactionObserver*> PaymentQueue::liveObservers()
{
    m_observers.removeIf([](const Observer& entry) { return entry.guarded && entry.guard.isNull(); });
    QList<PaymentTransactionObserver*> out;
    for (const Observer& entry : m_observers)
        out.append(entry.observer);
    return out;
}

// The transactions are captured by value, so observers see them as they were when the change was
// made, even if the queue has moved on by the time the call runs. The observers, in contrast, are
// looked up at delivery.
void PaymentQueue::notifyUpdated(const QList<PaymentTransaction>& transactions)
{
    Dispatch::mainAsync(this, [this, transactions] {
        for (PaymentTransactionObserver* observer : liveObservers())
            observer->paymentQueueUpdatedTransactions(*this, transactions);
    });
}

void PaymentQueue::notifyRemoved(const QList<PaymentTransaction>& transactions)
{
    Dispatch::mainAsync(this, [this, transactions] {
        for (PaymentTransactionObserver* observer : liveObservers())
            observer->paymentQueueRemovedTransactions(*this, transactions);
    });
}

void PaymentQueue::notifyRestoreFinished()
{
    Dispatch::mainAsync(this, [this] {
        for (PaymentTransactionObserver* observer : liveObservers())
            observer->paymentQueueRestoreCompletedTransactionsFinished(*this);
    });
}

// The random part is padded to six digits: time 1700000000000 and number 42 give
// 1700000000000000042. The time comes from the system clock and not from Clock, which supplies the
// transaction dates.
QString PaymentQueue::newIdentifier()
{
    // Unique across runs without a counter on disk: time, then randomness.
    return QStringLiteral("%1%2")
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

// A transaction with a known identifier is replaced where it stands, so its place in the queue
// does not change; a new one goes to the end.
void PaymentQueue::put(const PaymentTransaction& transaction)
{
    for (PaymentTransaction& t : m_transactions) {
        if (t.transactionIdentifier == transaction.transactionIdentifier) {
            t = transaction;
            return;
        }
    }
    m_transactions.append(transaction);
}

// Records the payment as Purchasing, saves it and reports it before anything is asked. The
// scripted step is fixed here, not when the answer comes, so steps match payments in the order
// they were added.
void PaymentQueue::addPayment(const Payment& payment)
{
    PaymentTransaction t;
    t.transactionIdentifier = newIdentifier();
    t.payment = payment;
    t.transactionState = PaymentTransactionState::Purchasing;
    t.transactionDate = Clock::currentDateTime();
    put(t);
    save();
    notifyUpdated({t});

    // With the script used up, the default-built step applies.
    StoreTesting::Step step;
    if (!settings().script.empty()) {
        step = settings().script.front();
        settings().script.pop_front();
    }
    const QString id = t.transactionIdentifier;
    m_steps.insert(id, {int(step.outcome), step.errorCode});
    // The sheet asks after the purchasing report has gone out.
    Dispatch::mainAsync(this, [this, id] { askToConfirm(id); });
}

// The payment may have been settled between addPayment and this call, for example by
// completeTransaction, so its state is checked again. Confirm and Cancel answer at once without
// entering m_asking.
void PaymentQueue::askToConfirm(const QString& transactionIdentifier)
{
    const std::optional<PaymentTransaction> found = transaction(transactionIdentifier);
    if (!found || found->transactionState != PaymentTransactionState::Purchasing)
        return;
    switch (settings().confirmation) {
    case StoreTesting::Confirmation::Confirm:
        answer(transactionIdentifier, true);
        return;
    case StoreTesting::Confirmation::Cancel:
        answer(transactionIdentifier, false);
        return;
    case StoreTesting::Confirmation::Ask:
        m_asking.append(transactionIdentifier);
        // Only the first in line opens a sheet; the others wait until stopAsking or the closing of
        // a sheet calls showSheet again.
        if (m_asking.size() == 1)
            showSheet();
        return;
    }
}

// Shows the sheet for the first waiting payment. It is called from several places and may be
// called more than once for the same event; while a sheet is open it does nothing, so there is at
// most one at a time.
void PaymentQueue::showSheet()
{
    if (m_asking.isEmpty() || (m_sheet && !m_sheet->isClosed()))
        return;
    const QString id = m_asking.first();
    const std::optional<PaymentTransaction> found = transaction(id);
    if (!found)
        return;
    QPointer<PaymentQueue> self(this);
    auto* sheet = new PaymentSheet(product(found->payment.productIdentifier), [self, id](bool confirmed) {
        // stopAsking returns false when the payment was already answered another way, so a late
        // press on the sheet changes nothing. The sheet stays open here because it may still show
        // the result.
        if (!self || !self->stopAsking(id, false))
            return;
        self->answer(id, confirmed);
        const std::optional<PaymentTransaction> paid = self->transaction(id);
        // Confirming does not mean paid: a scripted failure, deferral or hold leaves another
        // state, and then no success text is shown.
        if (confirmed && self->m_sheet && paid && paid->transactionState == PaymentTransactionState::Purchased)
            self->m_sheet->finish(QStringLiteral("支付完成"));
    });
    // The identifier stays first in m_asking, so StoreTesting::answerConfirmation can still settle
    // it.
    if (!sheet->show()) {
        // No screen to ask on: the payment waits for an answer all the same.
        sheet->dismiss();
        return;
    }
    m_sheet = sheet;
    // The next payment asks once this sheet has gone.
    connect(
        sheet, &PaymentSheet::closed, this, [this] { showSheet(); }, Qt::QueuedConnection);
    // Covers a sheet destroyed without having reported closed, which would otherwise leave the
    // waiting payments without a sheet. The queued connection lets the destruction finish first.
    connect(
        sheet, &QObject::destroyed, this, [this] { showSheet(); }, Qt::QueuedConnection);
}

// Takes a payment out of the waiting line and returns false if it was not in it. closeSheet is
// false when the sheet itself gave the answer and true when the answer came from elsewhere, so the
// sheet has to go.
bool PaymentQueue::stopAsking(const QString& transactionIdentifier, bool closeSheet)
{
    // Worked out before the removal, after which the first entry would already be the next
    // payment.
    const bool first = !m_asking.isEmpty() && m_asking.first() == transactionIdentifier;
    if (!m_asking.removeOne(transactionIdentifier))
        return false;
    if (first && closeSheet && m_sheet)
        m_sheet->dismiss();
    // The next payment asks once this answer has been told (and its sheet has gone).
    if (first)
        Dispatch::mainAsync(this, [this] { showSheet(); });
    return true;
}

// take removes the step in both cases, so a declined payment uses up its scripted step: with a
// script of Fail then Succeed, cancelling the first payment leaves Succeed for the second.
void PaymentQueue::answer(const QString& transactionIdentifier, bool confirmed)
{
    const std::pair<int, int> step = m_steps.take(transactionIdentifier);
    if (!confirmed) {
        complete(transactionIdentifier, int(StoreTesting::Outcome::Cancel), StoreError::kPaymentCancelled);
        return;
    }
    complete(transactionIdentifier, step.first, step.second);
}

// Applies an outcome to a copy of the transaction, then stores, saves and reports it in that
// order, so the change is in the queue and the write has been attempted before observers hear of
// it. An unknown identifier is ignored.
void PaymentQueue::complete(const QString& transactionIdentifier, int outcome, int errorCode)
{
    std::optional<PaymentTransaction> found = transaction(transactionIdentifier);
    if (!found)
        return;
    PaymentTransaction t = *found;
    switch (StoreTesting::Outcome(outcome)) {
    case StoreTesting::Outcome::Succeed:
        t.transactionState = PaymentTransactionState::Purchased;
        // The date must be set before the receipt is made, because the receipt carries it.
        t.transactionDate = Clock::currentDateTime();
        t.transactionReceipt = makeReceipt(t);
        // The history outlives finishTransaction and is what restoreCompletedTransactions and
        // appStoreReceipt work from. Only purchases that succeed here are added.
        m_history.append(HistoryEntry{t.transactionIdentifier, t.payment, t.transactionDate});
        break;
    case StoreTesting::Outcome::Cancel:
        t.transactionState = PaymentTransactionState::Failed;
        t.error = storeError(StoreError::kPaymentCancelled);
        break;
    case StoreTesting::Outcome::Fail:
        t.transactionState = PaymentTransactionState::Failed;
        t.error = storeError(errorCode);
        break;
    // A deferred transaction stays in the queue and cannot be finished until completeTransaction
    // gives it a final outcome.
    case StoreTesting::Outcome::Defer:
        t.transactionState = PaymentTransactionState::Deferred;
        break;
    // The transaction stays Purchasing, with nothing saved or reported, until completeTransaction
    // settles it.
    case StoreTesting::Outcome::Hold:
        return;
    }
    put(t);
    save();
    notifyUpdated({t});
}

bool PaymentQueue::finishTransaction(const PaymentTransaction& transaction)
{
    return finishTransaction(transaction.transactionIdentifier);
}

// Refuses transactions that are still open, since removing one would lose a payment whose outcome
// is not known. Otherwise the transaction leaves the queue, its identifier is kept in m_finished,
// and observers get the state it had before removal.
bool PaymentQueue::finishTransaction(const QString& transactionIdentifier)
{
    const std::optional<PaymentTransaction> found = transaction(transactionIdentifier);
    if (!found || found->transactionState == PaymentTransactionState::Purchasing
        || found->transactionState == PaymentTransactionState::Deferred)
        return false;
    m_transactions.removeIf(
        [&](const PaymentTransaction& t) { return t.transactionIdentifier == transactionIdentifier; });
    m_finished.append(transactionIdentifier);
    save();
    notifyRemoved({*found});
    return true;
}

// Each purchase in the history comes back as a new transaction with its own identifier, linked to
// the purchase by originalTransactionIdentifier. The history is left as it is, so a second call
// creates a further set.
void PaymentQueue::restoreCompletedTransactions()
{
    QList<PaymentTransaction> restored;
    for (const HistoryEntry& entry : m_history) {
        PaymentTransaction t;
        t.transactionIdentifier = newIdentifier();
        t.payment = entry.payment;
        t.transactionState = PaymentTransactionState::Restored;
        t.transactionDate = Clock::currentDateTime();
        t.originalTransactionIdentifier = entry.transactionIdentifier;
        // Made after the original identifier is set, because the receipt includes it.
        t.transactionReceipt = makeReceipt(t);
        put(t);
        restored.append(t);
    }
    save();
    // With no history there is no update, only the finished notice. Otherwise the update is queued
    // first, so the notice follows the transactions it refers to.
    if (!restored.isEmpty())
        notifyUpdated(restored);
    notifyRestoreFinished();
}

// Builds the receipt of the latest purchase anew from the history, or returns nothing if there is
// none. The same fields and key give the same bytes as the receipt made at the time of purchase.
QByteArray PaymentQueue::appStoreReceipt() const
{
    if (m_history.isEmpty())
        return {};
    PaymentTransaction newest;
    newest.transactionIdentifier = m_history.last().transactionIdentifier;
    newest.payment = m_history.last().payment;
    newest.transactionDate = m_history.last().date;
    return makeReceipt(newest);
}

// A key in the environment variable takes precedence over the built-in one. It is hex text; a
// variable that is blank after trimming counts as unset.
QByteArray PaymentQueue::receiptKey()
{
    const QByteArray fromEnvironment = qgetenv("KP_STORE_RECEIPT_KEY").trimmed();
    return QByteArray::fromHex(fromEnvironment.isEmpty() ? QByteArray(storeconfig::kReceiptKeyHex) : fromEnvironment);
}

// The result is the encoded JSON, a dot and the encoded HMAC-SHA256. The signature covers the
// base64url text and not the raw JSON, so a checker has to hash the part before the dot exactly as
// it stands.
QByteArray PaymentQueue::makeReceipt(const PaymentTransaction& transaction)
{
    // A purchase is its own original; only a restored transaction names another.
    const QString original = transaction.originalTransactionIdentifier.isEmpty()
        ? transaction.transactionIdentifier
        : transaction.originalTransactionIdentifier;
    const QJsonObject payload{{QStringLiteral("transaction_id"), transaction.transactionIdentifier},
                              {QStringLiteral("original_transaction_id"), original},
                              {QStringLiteral("product_id"), transaction.payment.productIdentifier},
                              {QStringLiteral("quantity"), transaction.payment.quantity},
                              {QStringLiteral("purchase_date_ms"), transaction.transactionDate.toMSecsSinceEpoch()},
                              {QStringLiteral("bundle_id"), Bundle::identifier()},
                              {QStringLiteral("application_username"), transaction.payment.applicationUsername}};
    const QByteArray body = base64url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray signature =
        base64url(QMessageAuthenticationCode::hash(body, receiptKey(), QCryptographicHash::Sha256));
    return body + '.' + signature;
}

void PaymentQueue::load()
{
    QFile file(stateFile());
    const StoredFile found = Paths::openStored(file);
    // What cannot be read may hold paid transactions: it is never written over.
    m_unreadable = found == StoredFile::Unreadable;
    // A missing file ends here too and leaves an empty queue that save may write.
    if (found != StoredFile::Open)
        return;
    // A damaged file is set aside and reads as an empty queue; the next change writes a
    // sound one.
    if (file.size() > kMaxQueueFile) {
        file.close();
        Paths::setAside(stateFile(), QStringLiteral("larger than a queue can be"));
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Paths::setAside(stateFile(), error.error != QJsonParseError::NoError ? error.errorString()
                                                                             : QStringLiteral("not a JSON object"));
        return;
    }
    const QJsonObject root = document.object();
    for (const QJsonValue& value : root.value(QStringLiteral("transactions")).toArray()) {
        // An entry that cannot be rebuilt is left out without affecting the others, and the next
        // save no longer contains it.
        if (std::optional<PaymentTransaction> t = transactionFromJson(value.toObject()))
            m_transactions.append(*t);
    }
    for (const QJsonValue& value : root.value(QStringLiteral("history")).toArray()) {
        const QJsonObject json = value.toObject();
        m_history.append(HistoryEntry{json.value(QStringLiteral("id")).toString(),
                                      paymentFromJson(json.value(QStringLiteral("payment")).toObject()),
                                      QDateTime::fromMSecsSinceEpoch(qint64(json.value(QStringLiteral("date")).toDouble()))});
    }
    for (const QJsonValue& value : root.value(QStringLiteral("finished")).toArray())
        m_finished.append(value.toString());
    // A payment still Purchasing in the file has lost its sheet and its scripted step with the
    // previous run, so nothing could answer it any more. It becomes a cancelled failure that the
    // application can finish. Deferred ones are kept as they are.
    bool unanswered = false;
    for (PaymentTransaction& t : m_transactions) {
        if (t.transactionState != PaymentTransactionState::Purchasing)
            continue;
        t.transactionState = PaymentTransactionState::Failed;
        t.error = storeError(StoreError::kPaymentCancelled);
        unanswered = true;
    }
    if (unanswered)
        save();
}

// Writes the whole state anew each time. QSaveFile collects the bytes in a temporary file and
// replaces the old one only on commit, so a failed or short write leaves the previous queue on
// disk while the change stays in memory.
void PaymentQueue::save() const
{
    if (m_unreadable)
        return;
    QJsonArray transactions;
    for (const PaymentTransaction& t : m_transactions)
        transactions.append(transactionToJson(t));
    QJsonArray history;
    for (const HistoryEntry& entry : m_history)
        history.append(QJsonObject{{QStringLiteral("id"), entry.transactionIdentifier},
                                   {QStringLiteral("payment"), paymentToJson(entry.payment)},
                                   {QStringLiteral("date"), entry.date.toMSecsSinceEpoch()}});
    QJsonArray finished;
    for (const QString& id : m_finished)
        finished.append(id);
    const QByteArray bytes = QJsonDocument(QJsonObject{{QStringLiteral("transactions"), transactions},
                                                       {QStringLiteral("history"), history},
                                                       {QStringLiteral("finished"), finished}})
                                 .toJson(QJsonDocument::Compact);
    Paths::ensureFolder(folder());
    QSaveFile file(stateFile());
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Set before any bytes are written, so the temporary file is already limited to its owner when
    // the receipts go in; the call after commit sets the same on the final file.
    file.setPermissions(kOwnerOnly);
    if (file.write(bytes) == bytes.size() && file.commit())
        QFile::setPermissions(stateFile(), kOwnerOnly);
}

// --- test control

void StoreTesting::setProducts(const QList<Product>& products)
{
    // Once set, even to an empty list, requests report identifiers outside it as invalid.
    settings().products = products;
}

void StoreTesting::setCanMakePayments(bool can)
{
    settings().canMakePayments = can;
}

void StoreTesting::setProductsRequestError(const Error& error)
{
    settings().productsError = error;
}

void StoreTesting::setConfirmation(Confirmation confirmation)
{
    settings().confirmation = confirmation;
}

// Returns the payment at the head of the line, the one answerConfirmation would settle, whether or
// not a sheet is on screen.
std::optional<PaymentTransaction> StoreTesting::awaitingConfirmation()
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    if (queue.m_asking.isEmpty())
        return std::nullopt;
    return queue.transaction(queue.m_asking.first());
}

bool StoreTesting::answerConfirmation(bool confirm)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    if (queue.m_asking.isEmpty())
        return false;
    // A copy, because stopAsking removes the entry from the list. Stopping first also means that
    // the sheet can no longer answer the same payment.
    const QString id = queue.m_asking.first();
    queue.stopAsking(id, true);
    queue.answer(id, confirm);
    return true;
}

void StoreTesting::scriptPayments(const QList<Step>& steps)
{
    // Steps left from an earlier script are discarded, while payments already added keep the step
    // they took.
    settings().script.assign(steps.begin(), steps.end());
}

// Settles an open payment directly, without a confirmation, and is the way out of Deferred and of
// a held payment. Defer and Hold are refused because they would leave it open.
bool StoreTesting::completeTransaction(const QString& transactionIdentifier, const Step& step)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    const std::optional<PaymentTransaction> found = queue.transaction(transactionIdentifier);
    if (!found
        || (found->transactionState != PaymentTransactionState::Purchasing
            && found->transactionState != PaymentTransactionState::Deferred)
        || step.outcome == Outcome::Defer || step.outcome == Outcome::Hold)
        return false;
    queue.stopAsking(transactionIdentifier, true);
    // answer is bypassed here, so the step stored by addPayment has to be removed by hand.
    queue.m_steps.remove(transactionIdentifier);
    queue.complete(transactionIdentifier, int(step.outcome), step.errorCode);
    return true;
}

// Puts a transaction straight into the queue and the file, filling in the receipt, original
// identifier or error its state calls for. Observers are not told, though the first one added
// later gets it with the rest of the queue. It does not enter the history, so it is neither
// restored nor used for appStoreReceipt.
QString StoreTesting::seedTransaction(PaymentTransactionState state, const Payment& payment, int errorCode)
{
    PaymentQueue& queue = PaymentQueue::defaultQueue();
    PaymentTransaction t;
    t.transactionIdentifier = queue.newIdentifier();
    t.payment = payment;
    t.transactionState = state;
    t.transactionDate = Clock::currentDateTime();
    if (state == PaymentTransactionState::Restored)
        t.originalTransactionIdentifier = queue.newIdentifier();
    if (state == PaymentTransactionState::Purchased || state == PaymentTransactionState::Restored)
        t.transactionReceipt = PaymentQueue::makeReceipt(t);
    if (state == PaymentTransactionState::Failed)
        t.error = storeError(errorCode);
    queue.put(t);
    queue.save();
    return t.transactionIdentifier;
}

QStringList StoreTesting::finishedTransactionIdentifiers()
{
    return PaymentQueue::defaultQueue().m_finished;
}

QString StoreTesting::queuePath()
{
    return stateFile();
}

// --- product requests (here because they read the test settings)

ProductsRequest::ProductsRequest(const QSet<QString>& productIdentifiers, QObject* parent)
    : QObject(parent), m_identifiers(productIdentifiers)
{
}

ProductsRequest::~ProductsRequest() = default;

// Works once per request: a second start, or one after cancel, does nothing. The answer comes
// through mainAsync, so the delegate is not called from inside start.
void ProductsRequest::start()
{
    if (m_started || m_cancelled)
        return;
    m_started = true;
    Dispatch::mainAsync(this, [this] { answer(); });
}

void ProductsRequest::cancel()
{
    m_cancelled = true;
    m_delegate = nullptr;
}

// A test's error comes first, then the lack of a connection, and only then the products. Each
// failure ends the request without requestDidFinish.
void ProductsRequest::answer()
{
    if (m_cancelled || !m_delegate)
        return;
    const Settings& s = settings();
    if (!s.productsError.isNull()) {
        m_delegate->requestDidFailWithError(this, s.productsError);
        return;
    }
    if (!ReachabilityManager::sharedManager().isReachable()) {
        m_delegate->requestDidFailWithError(
            this, Error(QString::fromLatin1(ErrorDomain::kURL), URLError::kNotConnectedToInternet,
                        QStringLiteral("似乎已断开与互联网的连接。")));
        return;
    }
    ProductsResponse response;
    QStringList asked(m_identifiers.begin(), m_identifiers.end());
    // A QSet has no fixed order; sorting makes the response the same on each run. The order is by
    // text, so "1000" comes before "301".
    asked.sort();
    for (const QString& id : asked) {
        if (!s.products) {
            response.products.append(PaymentQueue::product(id));
            continue;
        }
        // With a list of 301 only, asking for 301 and 302 returns the product 301 and reports 302
        // as invalid.
        bool sold = false;
        for (const Product& product : *s.products) {
            if (product.productIdentifier == id) {
                response.products.append(product);
                sold = true;
                break;
            }
        }
        if (!sold)
            response.invalidProductIdentifiers.append(id);
    }
    // The delegate may delete or cancel the request while it handles the response, so both are
    // checked before it is called again.
    QPointer<ProductsRequest> self(this);
    m_delegate->productsRequestDidReceiveResponse(this, response);
    if (self && !m_cancelled && m_delegate)
        m_delegate->requestDidFinish(this);
}

}  // namespace platform

#include "moc_PaymentQueue.cpp"

#include "moc_ProductsRequest.cpp"
