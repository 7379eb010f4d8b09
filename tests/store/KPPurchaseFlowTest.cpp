// Package purchases through the platform store against the stand-in: the road from
// prepay to credited rights with its lock texts, every way a payment can end, the
// receipt archive and its rules, the re-send of kept receipts, and transactions
// that answer no running purchase.

#include "purchase/KPRights.h"
#include "tests/store/StoreFixture.h"
#include "tests/support/FileModes.h"

#include "purchase/KPInAppPurchaseWrapper.h"
#include "purchase/KPPurchaseManager_SandBox.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/net/ReachabilityManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace {

using platform::PaymentTransactionState;
using platform::StoreTesting;
using storetest::Outcome;

// Runs purchases from order to credit, with scripted payments on the platform's side and arranged
// answers on the service's side. A test sets how the next payment or answer goes, starts a
// purchase, and then compares what the caller heard, the screen's lock and tip, the archived
// orders, the payment queue and the credits counted by the service. The thread through them is
// that a payment is finished only when its receipt no longer has to be kept. Kept receipts go out
// again on a reachability change, a renewed session, a new start or after a pause. Tests that
// relaunch start the observer themselves where the order of the start matters.
class KPPurchaseFlowTest : public storetest::StoreFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion leaves just the function it stands in. The wrapper makes a failed base
        // set-up stop this one too, before the observer starts on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(StoreFixture::SetUp());
        store().startTransactionObserver();
        platform::ReachabilityManager::sharedManager().startMonitoring();
    }
    static QStringList progress(const QSignalSpy& spy)
    {
        QStringList texts;
        for (const QList<QVariant>& args : spy)
            texts << args.first().toString();
        return texts;
    }
    static int posts(const QString& order = {})
    {
        int count = 0;
        for (const QJsonValue& request : standIn().requests(QStringLiteral("/api/order/receipt"), QStringLiteral("POST"))) {
            const QString sent = request.toObject().value(QStringLiteral("params")).toObject().value(QStringLiteral("order_sn")).toString();
            // The condition groups as (empty or equal) ? 1 : 0. An empty order therefore counts
            // the posts of all orders, a given one just its own.
            count += order.isEmpty() || sent == order ? 1 : 0;
        }
        return count;
    }
    // The order number of the latest receipt request. It is meaningful only after a purchase got
    // as far as sending a receipt; one refused at prepay would leave the previous purchase's
    // number here.
    static QString lastOrder()
    {
        return standIn()
            .lastRequest(QStringLiteral("/api/order/receipt"))
            .value(QStringLiteral("params"))
            .toObject()
            .value(QStringLiteral("order_sn"))
            .toString();
    }
    // Asks the service itself how often it credited the order, so a double credit shows as 2. A
    // missing field reads as 0.
    static int orderCredits(const QString& order)
    {
        return storeControl("GET", QStringLiteral("order?order_sn=") + order).value(QStringLiteral("credits")).toInt();
    }
    // Goes through NotReachable first, so the second status is a real change whatever the status
    // was before. That change is what starts a pass over the kept receipts.
    static void reachable()
    {
        platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::NotReachable);
        platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::ReachableViaWWAN);
    }
};

TEST_F(KPPurchaseFlowTest, CoinPackageFromPrepayToRefreshedRights)
{
    // Starting with 5 coins rather than none shows later that the package is added to the balance
    // and does not replace it.
    ASSERT_NO_FATAL_FAILURE(signInBuyer(rights({coins(5)})));
    storetest::Screen* vc = screen();
    // Connected before the purchase starts, or the first progress text would be missed.
    QSignalSpy steps(&store(), &KPPurchaseManager::purchaseProgress);
    const Outcome outcome = buy(QStringLiteral("401"), vc);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    // The whole list is compared, so a step that is skipped, repeated or out of order fails here.
    // An empty text closes the progress.
    EXPECT_EQ(progress(steps), (QStringList{QStringLiteral("生成支付订单..."), QStringLiteral("连接AppStore..."),
                                            QStringLiteral("支付中..."), QStringLiteral("验证支付凭证..."), QString()}));
    EXPECT_FALSE(vc->isLocked());
    EXPECT_EQ(vc->tip(), QStringLiteral("支付成功授权成功"));

    // Credited once; the archive gone and the payment finished only after that.
    const QString order = lastOrder();
    EXPECT_EQ(orderCredits(order), 1);
    EXPECT_TRUE(receipts().archivedOrders().isEmpty());
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_EQ(StoreTesting::finishedTransactionIdentifiers().size(), 1);
    const QJsonObject prepay = standIn().lastRequest(QStringLiteral("/api/order/prepay")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(prepay.value(QStringLiteral("pay_method")), QStringLiteral("ios_iap"));
    EXPECT_EQ(prepay.value(QStringLiteral("commodity_id")), QStringLiteral("401"));
    const QJsonObject post = standIn().lastRequest(QStringLiteral("/api/order/receipt")).value(QStringLiteral("params")).toObject();
    EXPECT_EQ(post.value(QStringLiteral("auth_token")), KPUser::shareInstance().userInfo()->authToken);
    EXPECT_EQ(post.value(QStringLiteral("passport")), storetest::kBuyer);

    Outcome refreshed;
    store().refreshPrivilegesSuccessBlock([&] { ++refreshed.successes; }, [&](const QString& m) { refreshed.failures << m; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.calls() > 0; }, 8000));
    // The 5 coins from the sign-in plus the 60 of package 401.
    EXPECT_EQ(KPRights::coinCount(), 65);

    // A VIP package the same way.
    ASSERT_EQ(buy(QStringLiteral("302"), vc).successes, 1);
    // Cleared, or the next wait would pass at once on the count from the first reload. With no
    // failure callback, a failed reload would show as a timeout.
    refreshed = {};
    store().refreshPrivilegesSuccessBlock([&] { ++refreshed.successes; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return refreshed.calls() > 0; }, 8000));
    EXPECT_TRUE(KPRights::isVIP());
}

TEST_F(KPPurchaseFlowTest, PaymentsThatDoNotGoThroughEndWithTheirTextAndUnlock)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
        bool transaction;  // a failed transaction was made (and must be finished)
    };
    // In the first four rows a payment is made and fails. The code picks the text: 0 is the
    // unknown error, 4 the device that is not allowed, and 7 falls to the plain text. The last
    // three rows end before a payment exists, so they leave no transaction to finish.
    const Case cases[] = {
        {"cancelled", [] { StoreTesting::scriptPayments({{StoreTesting::Outcome::Cancel, 0}}); }, "您已取消购买", true},
        {"unknown error", [] { StoreTesting::scriptPayments({{StoreTesting::Outcome::Fail, 0}}); }, "购买失败，出现未知的错误", true},
        {"not allowed", [] { StoreTesting::scriptPayments({{StoreTesting::Outcome::Fail, 4}}); }, "购买失败，此设备不被允许支付", true},
        {"other code", [] { StoreTesting::scriptPayments({{StoreTesting::Outcome::Fail, 7}}); }, "购买失败", true},
        {"device may not pay", [] { StoreTesting::setCanMakePayments(false); }, "购买失败，客户端原因导致失效", false},
        {"unknown product", [] { StoreTesting::setProducts({}); }, "购买失败，购买的产品无效", false},
        {"store unreachable",
         [] { StoreTesting::setProductsRequestError(platform::Error(QStringLiteral("x"), -1001)); },
         "购买失败，出现未知的错误", false},
    };
    for (const Case& c : cases) {
        // The scripted settings outlast a purchase, so they are put back before each row arranges
        // its own. The product list is not among them, which matters when a row is added after the
        // one that empties it.
        StoreTesting::setCanMakePayments(true);
        StoreTesting::setProductsRequestError({});
        StoreTesting::scriptPayments({});
        c.arrange();
        // The list of finished transactions grows from row to row, so each row is measured against
        // its own starting size.
        const int finishedBefore = int(StoreTesting::finishedTransactionIdentifiers().size());
        const Outcome outcome = buy(QStringLiteral("401"), vc);
        EXPECT_EQ(outcome.successes, 0) << c.name;
        EXPECT_EQ(outcome.failures, QStringList{QString::fromUtf8(c.message)}) << c.name;
        EXPECT_FALSE(vc->isLocked()) << c.name;
        EXPECT_EQ(vc->tip(), QString::fromUtf8(c.message)) << c.name;
        EXPECT_TRUE(receipts().archivedOrders().isEmpty()) << c.name;
        EXPECT_TRUE(queueIsEmpty()) << c.name;
        EXPECT_EQ(StoreTesting::finishedTransactionIdentifiers().size(), finishedBefore + (c.transaction ? 1 : 0)) << c.name;
        // A purchase still marked as running would make the next row fail with the busy text
        // instead of its own.
        EXPECT_FALSE(store().isPurchasing()) << c.name;
    }
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(credits(), 0);

    // While reviewed, an unclassified store error asks for the right account.
    KPUser::shareInstance().setIsReviewStage(true);
    // The same error as in the "store unreachable" row. Outside the review stage it gives the
    // unknown-error text, so the stage alone changes the message.
    StoreTesting::setProductsRequestError(platform::Error(QStringLiteral("x"), -1001));
    EXPECT_EQ(buy(QStringLiteral("401"), vc).failures, QStringList{QStringLiteral("购买失败，请使用正确的AppleID")});
}

TEST_F(KPPurchaseFlowTest, PrepayRefusalsStartNoPayment)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    fault(QStringLiteral("order/prepay"), 500, QStringLiteral("下单失败"));
    EXPECT_EQ(buy(QStringLiteral("401"), vc).failures, QStringList{QStringLiteral("下单失败")});
    // The order number becomes the name of the archive file. One that climbs out of the folder, an
    // empty one and one with a space are therefore refused before a payment starts.
    for (const char* order : {"../../etc/passwd", "", "a b"}) {
        fault(QStringLiteral("order/prepay"), 200, QString(), QJsonObject{{QStringLiteral("order_sn"), QLatin1String(order)}});
        EXPECT_EQ(buy(QStringLiteral("401"), vc).failures, QStringList{QStringLiteral("订单生成失败，请稍后重试")}) << order;
    }
    // A successful status with an array where an object is expected. The purchase must still end
    // with exactly one failure; its text is left open here.
    fault(QStringLiteral("order/prepay"), 200, QString(), QJsonArray{1, 2});
    EXPECT_EQ(buy(QStringLiteral("401"), vc).failures.size(), 1);
    EXPECT_FALSE(vc->isLocked());
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_TRUE(receipts().archivedOrders().isEmpty());
    // Looks at the folder itself, since archivedOrders could pass over a temporary file or one
    // that was set aside.
    EXPECT_TRUE(QDir(receiptFolder()).entryList(QDir::Files).isEmpty());
}

TEST_F(KPPurchaseFlowTest, OnePurchaseAtATime)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    // A held payment stays on the sheet until the test completes it, which keeps the first
    // purchase running while the second is tried.
    StoreTesting::scriptPayments({{StoreTesting::Outcome::Hold, 0}});
    Outcome first;
    store().requestVIPPurchaseWithVC(vc, package(QStringLiteral("401")), [&] { ++first.successes; },
                                     [&](const QString& m) { first.failures << m; });
    // Held on the payment sheet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return vc->lockText() == QStringLiteral("支付中..."); }, 8000));

    const Outcome second = buy(QStringLiteral("402"), vc);
    EXPECT_EQ(second.failures, QStringList{KPPurchaseManager::kPurchaseBusyText});
    EXPECT_EQ(vc->tip(), KPPurchaseManager::kPurchaseBusyText);
    // Both purchases use the same screen. The refusal may show its tip but must not take off the
    // lock that belongs to the first one.
    EXPECT_TRUE(vc->isLocked());
    // Still the first purchase's order: the second is turned away before it asks the service for
    // one.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/order/prepay")), 1);

    ASSERT_TRUE(StoreTesting::completeTransaction(queue().transactions().first().transactionIdentifier,
                                                  {StoreTesting::Outcome::Succeed, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first.calls() > 0; }, 8000));
    EXPECT_EQ(first.successes, 1);
    EXPECT_EQ(credits(), 1);
}

TEST_F(KPPurchaseFlowTest, DeferredPaymentUnlocksAndIsCreditedOnceApproved)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    StoreTesting::scriptPayments({{StoreTesting::Outcome::Defer, 0}});
    QSignalSpy delivered(&receipts(), &KPReceiptManager::credited);
    // To the caller a deferred payment ends as a failure with its own text, although it can still
    // be approved. The screen is unlocked and a new purchase is allowed, because approval may come
    // much later.
    const Outcome outcome = buy(QStringLiteral("401"), vc);
    EXPECT_EQ(outcome.failures, QStringList{KPPurchaseManager::kDeferredText});
    EXPECT_FALSE(vc->isLocked());
    EXPECT_EQ(vc->tip(), KPPurchaseManager::kDeferredText);
    EXPECT_FALSE(store().isPurchasing());
    ASSERT_EQ(receipts().archivedOrders().size(), 1);  // the order waits for its payment
    const QString order = receipts().archivedOrders().first();

    // Approved later, after a newer purchase started: it goes to its own order.
    StoreTesting::scriptPayments({{StoreTesting::Outcome::Hold, 0}});
    Outcome newer;
    // The same product as the deferred payment, so the product cannot tell the two apart. The
    // approval has to find its order in another way.
    store().requestVIPPurchaseWithVC(vc, package(QStringLiteral("401")), [&] { ++newer.successes; },
                                     [&](const QString& m) { newer.failures << m; });
    // With both in the queue, the deferred payment is the first and the newer one the last. The
    // calls below pick them by that position.
    ASSERT_TRUE(testsupport::waitUntil([] { return queue().transactions().size() == 2; }, 8000));
    const QString deferred = queue().transactions().first().transactionIdentifier;
    ASSERT_TRUE(StoreTesting::completeTransaction(deferred, {StoreTesting::Outcome::Succeed, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered.count() == 1; }, 8000));
    EXPECT_EQ(delivered.first().first().toString(), order);
    EXPECT_EQ(orderCredits(order), 1);
    // The approval credits its own order without ending the newer purchase, which is still held on
    // the sheet and must keep its callbacks.
    EXPECT_EQ(newer.calls(), 0);
    EXPECT_TRUE(store().isPurchasing());

    ASSERT_TRUE(StoreTesting::completeTransaction(queue().transactions().last().transactionIdentifier,
                                                  {StoreTesting::Outcome::Succeed, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return newer.calls() > 0; }, 8000));
    EXPECT_EQ(newer.successes, 1);
    EXPECT_EQ(credits(), 2);
    EXPECT_TRUE(queueIsEmpty());
    EXPECT_TRUE(receipts().archivedOrders().isEmpty());
}

TEST_F(KPPurchaseFlowTest, OrdersWhosePaymentEndedWithoutAReceiptLeaveTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    // Declined after waiting for approval: the order goes as soon as the platform says so.
    StoreTesting::scriptPayments({{StoreTesting::Outcome::Defer, 0}});
    ASSERT_EQ(buy(QStringLiteral("401"), vc).failures, QStringList{KPPurchaseManager::kDeferredText});
    ASSERT_EQ(receipts().archivedOrders().size(), 1);
    // The cancel is reported for a payment whose purchase has already ended, so no caller is
    // waiting. The observer alone has to remove the order and finish the transaction.
    ASSERT_TRUE(StoreTesting::completeTransaction(queue().transactions().first().transactionIdentifier,
                                                  {StoreTesting::Outcome::Cancel, 0}));
    ASSERT_TRUE(testsupport::waitUntil([] { return receipts().archivedOrders().isEmpty(); }, 8000));
    EXPECT_TRUE(queueIsEmpty());

    // What a run that died leaves, as the next start finds it.
    auto order = [](const char* number, const char* receipt) {
        KPReceiptRequestModel model;
        model.order_sn = QString::fromLatin1(number);
        model.passport = storetest::kBuyer;
        model.commodity_id = QStringLiteral("401");
        // An empty receipt stands for an order not paid so far. NEVER1 and WAITS1 are saved that
        // way, and what separates them is the payment in the queue.
        model.receipt_data = QString::fromLatin1(receipt);
        return model;
    };
    // What the start keeps: a paid receipt, an order that a transaction in the queue still names,
    // and a damaged archive that was set aside. An order with neither receipt nor transaction
    // goes, and so does the leftover of an unfinished write.
    struct Case {
        const char* name;
        const char* file;  // in the receipt folder
        bool kept;
    } const cases[] = {
        {"an order never paid", "NEVER1.plist", false},
        {"an order whose payment awaits approval", "WAITS1.plist", true},
        {"a paid order not yet delivered", "PAID1.plist", true},
        {"the temporary file of a write cut short", "CUT1.plist.a1B2c3", false},
        {"a damaged archive set aside", "BAD1.plist.damaged", true},
    };
    ASSERT_TRUE(store().saveReceiptModel(order("NEVER1", "")));
    ASSERT_TRUE(store().saveReceiptModel(order("WAITS1", "")));
    ASSERT_TRUE(store().saveReceiptModel(order("PAID1", "receipt")));
    // Both files are left empty, so it is the name and not the content that decides which of them
    // is kept.
    for (const char* name : {"CUT1.plist.a1B2c3", "BAD1.plist.damaged"}) {
        QFile file(receiptFolder() + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    relaunch();
    KPUser::shareInstance().initializeUserInfo();
    platform::Payment awaiting;
    awaiting.productIdentifier = QStringLiteral("401");
    awaiting.applicationUsername = QStringLiteral("WAITS1");
    // Seeded before the observer starts, because the start compares the folder with the queue.
    // Added later, the payment would come too late to save WAITS1.
    StoreTesting::seedTransaction(PaymentTransactionState::Deferred, awaiting);
    // The files are looked at right after this call, with no wait between. Once events run, the
    // receipt of PAID1 could be delivered and its file would rightly disappear.
    store().startTransactionObserver();
    for (const Case& c : cases)
        EXPECT_EQ(QFile::exists(receiptFolder() + QLatin1Char('/') + QLatin1String(c.file)), c.kept) << c.name;
}

TEST_F(KPPurchaseFlowTest, ReceiptAnswersDecideWhatIsKept)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* message;
        bool kept;
    };
    // Just two answers end an order for good: pay_status 1, a failed payment, and status 40161, an
    // invalid receipt. The others leave open whether the buyer will be credited, so the receipt is
    // kept. That includes pay_status 2, where the money is paid but nothing granted. A null
    // message means that some text must come, whatever it says.
    const Case cases[] = {
        {"not yet paid", [] { storeControl("POST", QStringLiteral("unpaid"), QJsonObject{{QStringLiteral("times"), 1}}); },
         "未支付成功", true},
        {"retry later", [] { storeControl("POST", QStringLiteral("busy"), QJsonObject{{QStringLiteral("times"), 1}}); },
         "服务繁忙，请稍后重试", true},
        {"paid, not granted", [] { fault(QStringLiteral("order/receipt"), 200, QString(), QJsonObject{{QStringLiteral("pay_status"), 2}}); },
         "未支付成功", true},
        {"unknown pay status", [] { fault(QStringLiteral("order/receipt"), 200, QString(), QJsonObject{{QStringLiteral("pay_status"), 3}}); },
         "发生未知错误", true},
        {"other status", [] { fault(QStringLiteral("order/receipt"), 500, QStringLiteral("系统错误")); }, "系统错误", true},
        {"transport", [] { control(QStringLiteral("fault"), QJsonObject{{QStringLiteral("path"), QStringLiteral("order/receipt")}, {QStringLiteral("http"), 502}}); },
         nullptr, true},
        {"payment failed", [] { fault(QStringLiteral("order/receipt"), 200, QString(), QJsonObject{{QStringLiteral("pay_status"), 1}}); },
         "支付失败", false},
        {"invalid receipt", [] { fault(QStringLiteral("order/receipt"), 40161, QStringLiteral("支付凭证无效")); },
         "支付凭证无效", false},
    };
    for (const Case& c : cases) {
        // The arrangement spoils the purchase's own receipt post and is then used up, so the
        // re-send further down meets the normal service.
        c.arrange();
        const Outcome outcome = buy(QStringLiteral("401"), vc);
        ASSERT_EQ(outcome.failures.size(), 1) << c.name;
        if (c.message)
            EXPECT_EQ(outcome.failures.first(), QString::fromUtf8(c.message)) << c.name;
        else
            EXPECT_FALSE(outcome.failures.first().isEmpty()) << c.name;
        const QString order = lastOrder();
        EXPECT_EQ(receipts().archivedOrders().contains(order), c.kept) << c.name;
        // The payment stays unfinished exactly as long as its receipt is kept.
        EXPECT_EQ(queue().transactions().size(), c.kept ? 1 : 0) << c.name;
        EXPECT_FALSE(vc->isLocked()) << c.name;
        // With the archive removed and the payment finished, there is nothing left to send again.
        if (!c.kept)
            continue;
        // The next reachable report sends it again; now it is credited, once.
        reachable();
        // The archive goes once the service has answered with the credit. The wait for idle after
        // it lets the pass end, or a late post could use up the answer arranged for the next row.
        ASSERT_TRUE(testsupport::waitUntil([&] { return !receipts().archivedOrders().contains(order); }, 8000))
            << c.name;
        ASSERT_TRUE(waitIdle()) << c.name;
        EXPECT_EQ(orderCredits(order), 1) << c.name;
        EXPECT_TRUE(queueIsEmpty()) << c.name;
    }
}

TEST_F(KPPurchaseFlowTest, ArchiveFileIsPrivateAndHoldsNoToken)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    fault(QStringLiteral("order/receipt"), 500, QStringLiteral("系统错误"));
    ASSERT_EQ(buy(QStringLiteral("401"), vc).failures.size(), 1);
    ASSERT_EQ(receipts().archivedOrders().size(), 1);
    const QString order = receipts().archivedOrders().first();
    const QString path = KPReceiptManager::filePath(order);
    EXPECT_EQ(QFileInfo(path).fileName(), order + QStringLiteral(".plist"));
    // Qt reports the owner's rights under both the Owner and the User flags, so both are masked
    // out. Whatever remains would be an execute right or a right of the group or others.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Searches the raw bytes, which would find the token under another key too. The check on the
    // key further down covers an auth_token with some other value.
    EXPECT_FALSE(bytes.contains(KPUser::shareInstance().userInfo()->authToken.toUtf8()));
    const auto archive = platform::KeyedArchive::read(path);
    ASSERT_TRUE(archive);
    EXPECT_FALSE(archive->contains(QStringLiteral("auth_token")));
    EXPECT_EQ(archive->value(QStringLiteral("order_sn")).toString(), order);
    EXPECT_FALSE(archive->value(QStringLiteral("receipt_data")).toString().isEmpty());

    // Refused names never reach the disk.
    KPReceiptRequestModel escape;
    escape.order_sn = QStringLiteral("../../x");
    EXPECT_FALSE(store().saveReceiptModel(escape));
}

TEST_F(KPPurchaseFlowTest, ResendIsOnePassAtATimeAndSurvivesDamagedFiles)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    // One spoiled answer per purchase leaves three paid receipts waiting, each with its own order
    // and its own unfinished payment.
    for (int i = 0; i < 3; ++i) {
        fault(QStringLiteral("order/receipt"), 500, QStringLiteral("系统错误"));
        ASSERT_EQ(buy(QStringLiteral("401"), vc).failures.size(), 1);
    }
    const QStringList orders = receipts().archivedOrders();
    ASSERT_EQ(orders.size(), 3);
    // The name is one a real order could have, so the pass takes the file up and finds out from
    // its content that it cannot be read as an archive.
    QFile damaged(KPReceiptManager::filePath(QStringLiteral("A0000")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not an archive");
    damaged.close();
    const int before = posts();
    testsupport::LogCapture log;

    // Reports pile up while the pass runs: each receipt is still posted once.
    platform::ReachabilityManager& reachability = platform::ReachabilityManager::sharedManager();
    // Three reports follow each other without a wait, so the later ones arrive while the first
    // pass is still busy. A pass started for each would post the same receipts several times.
    reachability.setStatus(platform::ReachabilityManager::ReachableViaWWAN);
    reachability.setStatus(platform::ReachabilityManager::ReachableViaWiFi);
    reachability.setStatus(platform::ReachabilityManager::ReachableViaWWAN);
    ASSERT_TRUE(testsupport::waitUntil([] { return receipts().archivedOrders().isEmpty(); }, 10000));
    ASSERT_TRUE(waitIdle());
    testsupport::spin(200);
    for (const QString& order : orders) {
        EXPECT_EQ(posts(order), 2) << order.toStdString();  // the purchase's and the re-send's
        EXPECT_EQ(orderCredits(order), 1);
    }
    // Three receipts once each. The damaged file adds no post and does not keep the pass from
    // reaching the others.
    EXPECT_EQ(posts(), before + 3);
    const QString damagedPath = KPReceiptManager::filePath(QStringLiteral("A0000"));
    // The damaged file is renamed and not deleted, so its content can still be examined. A single
    // match shows that it was taken up once, although several reports came in.
    const QStringList aside = QFileInfo(damagedPath).dir().entryList({QStringLiteral("A0000.plist.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(log.text().contains(damagedPath + QStringLiteral(" is damaged (not a keyed archive)")))
        << log.text().toStdString();
    EXPECT_TRUE(queueIsEmpty());

    // No network, no pass.
    reachability.setStatus(platform::ReachabilityManager::NotReachable);
    testsupport::spin(50);
    EXPECT_EQ(posts(), before + 3);
}

// A paid receipt the process cannot open (a wrong mode) is said and left for a pass that
// can read it: set aside, it would never be delivered.
TEST_F(KPPurchaseFlowTest, AReceiptThatCannotBeOpenedStaysForALaterPass)
{
    KPReceiptRequestModel model;
    model.order_sn = QStringLiteral("SHUT1");
    model.passport = storetest::kBuyer;
    model.commodity_id = QStringLiteral("401");
    model.receipt_data = QStringLiteral("receipt");
    ASSERT_TRUE(store().saveReceiptModel(model));
    const QString path = KPReceiptManager::filePath(model.order_sn);
    QFile::setPermissions(path, {});
    {
        testsupport::FileModesBind modes;
        testsupport::LogCapture log;
        // A file that cannot be opened gives no model, just as a damaged one would. The difference
        // is that the file stays where it is, under its own name.
        EXPECT_FALSE(receipts().archived(model.order_sn).has_value());
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
    }
    EXPECT_TRUE(QFileInfo(path).dir().entryList({QStringLiteral("SHUT1.plist.damaged-*")}).isEmpty());
    // With the owner's rights back, the same file is read and its receipt is intact, so a later
    // pass could deliver it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const std::optional<KPReceiptRequestModel> read = receipts().archived(model.order_sn);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->receipt_data, QStringLiteral("receipt"));
}

TEST_F(KPPurchaseFlowTest, KeptReceiptsWaitForTheirBuyer)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    fault(QStringLiteral("order/receipt"), 500, QStringLiteral("系统错误"));
    ASSERT_EQ(buy(QStringLiteral("401"), vc).failures.size(), 1);
    const QString order = receipts().archivedOrders().first();

    // Signed out, or signed in as somebody else: nothing is sent.
    KPUser::shareInstance().logout();
    reachable();
    // Nothing is expected to happen, so there is no event to wait for. The pause gives a wrong
    // post time to reach the service before the count is taken.
    testsupport::spin(100);
    createAccount(QStringLiteral("other@varn.example"), storetest::kPassword);
    ASSERT_TRUE(signIn(QStringLiteral("other@varn.example"), storetest::kPassword));
    reachable();
    testsupport::spin(100);
    // The one post is the purchase's own failed attempt; neither of the two reports added another.
    EXPECT_EQ(posts(order), 1);
    EXPECT_TRUE(receipts().archivedOrders().contains(order));

    // The buyer again, with a fresh session token.
    ASSERT_TRUE(signIn(storetest::kBuyer, storetest::kPassword));
    reachable();
    ASSERT_TRUE(testsupport::waitUntil([&] { return receipts().archivedOrders().isEmpty(); }, 8000));
    EXPECT_EQ(orderCredits(order), 1);
    // The archive holds no token, so the re-send has to take the one from the current session.
    // Here that is the session of the second sign-in, not the one the purchase was made with.
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/order/receipt")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("auth_token")),
              KPUser::shareInstance().userInfo()->authToken);
}

TEST_F(KPPurchaseFlowTest, ClosedScreenStillGetsItsPaymentDelivered)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // A screen of its own, since the test deletes it halfway. The pointer turns null with it, so a
    // dead object is not used by mistake.
    QPointer<storetest::Screen> vc = new storetest::Screen();
    StoreTesting::scriptPayments({{StoreTesting::Outcome::Hold, 0}});
    Outcome outcome;
    store().requestVIPPurchaseWithVC(vc, package(QStringLiteral("401")), [&] { ++outcome.successes; },
                                     [&](const QString& m) { outcome.failures << m; });
    // Waits until the payment is in the queue, where it is held. Deleted earlier, the screen would
    // be gone before the payment had been made.
    ASSERT_TRUE(testsupport::waitUntil([] { return !queueIsEmpty(); }, 8000));
    delete vc.data();
    ASSERT_TRUE(StoreTesting::completeTransaction(queue().transactions().first().transactionIdentifier,
                                                  {StoreTesting::Outcome::Succeed, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000));
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_EQ(credits(), 1);
    // The manager must not keep a pointer to the deleted screen.
    EXPECT_EQ(store().userViewController(), nullptr);
}

TEST_F(KPPurchaseFlowTest, EveryPurchaseIsFollowedByOneReloadOfTheRights)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    // Gives the review-stage passport its own 80 coins, apart from the buyer's balance. The last
    // row pays 50 of them and expects 30.
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("sandbox-7")},
                                                   {QStringLiteral("privileges"), rights({coins(80)})}});
    using Start = std::function<void(KPPurchaseManager::SuccessBlock, KPPurchaseManager::FailureBlock)>;
    // The film 1001 for 50 coins, for the buyer or for a review-stage passport.
    auto film = [](const QString& passport) {
        KPPrePayRequestModel model = package(QStringLiteral("101001"));
        model.pay_method = QStringLiteral("f_coin");
        if (!passport.isEmpty()) {
            // A purchase under another passport goes without the buyer's token, which belongs to
            // the signed-in account.
            model.passport = passport;
            model.auth_token.clear();
        }
        return model;
    };
    struct Case {
        const char* name;
        bool reviewStage;
        Start start;
        std::function<bool()> shown;  // what the reloaded rights show
    };
    // The rows build on each other and cannot be reordered freely. The buyer starts without coins,
    // the coin package brings 60, and the film takes 50 and leaves 10. The review-stage film is
    // paid from the other passport's 80 coins, which gives 30.
    const Case cases[] = {
        {"VIP package", false,
         [vc](auto success, auto failure) {
             store().requestVIPPurchaseWithVC(vc, package(QStringLiteral("302")), success, failure);
         },
         [] { return KPRights::isVIP(); }},
        {"coin package", false,
         [vc](auto success, auto failure) {
             store().requestVIPPurchaseWithVC(vc, package(QStringLiteral("401")), success, failure);
         },
         [] { return KPRights::coinCount() == 60; }},
        {"film exchange", false,
         [vc, film](auto success, auto failure) { store().requestMoviePurchaseWithVC(vc, film({}), success, failure); },
         [] { return KPRights::coinCount() == 10; }},
        {"review-stage package", true,
         [vc](auto success, auto failure) {
             KPPrePayRequestModel model = package(QStringLiteral("301"));
             model.passport = KPUser::shareInstance().userInfo()->reviewStagePassport();
             KPPurchaseManager_SandBox::shareInstance().requestVIPPurchase_SandBox(vc, model, success, failure);
         },
         [] { return KPRights::isVIP(); }},
        {"review-stage film exchange", true,
         [vc, film](auto success, auto failure) {
             KPPurchaseManager_SandBox::shareInstance().requestMoviePurchase_SandBox(
                 vc, film(QStringLiteral("sandbox-7")), success, failure);
         },
         [] { return KPRights::coinCount() == 30; }},
    };
    for (const Case& c : cases) {
        // Set before the path is chosen and the purchase starts, because it decides which
        // privileges address the reload uses.
        KPUser::shareInstance().setIsReviewStage(c.reviewStage);
        const QString reloads =
            c.reviewStage ? QStringLiteral("/api/sandbox/user/privileges") : QStringLiteral("/api/user/privileges");
        const int before = standIn().requestCount(reloads);
        QSignalSpy reloaded(&store(), &KPPurchaseManager::rightsReloaded);
        Outcome outcome;
        // Filled inside the success callback. Checked after the waits instead, the rights would
        // look right even if they had been reloaded too late for the caller.
        bool shownAtSuccess = false;
        c.start(
            [&] {
                ++outcome.successes;
                shownAtSuccess = c.shown();
            },
            [&](const QString& message) { outcome.failures << message; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000)) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return reloaded.count() > 0; }, 8000)) << c.name;
        // A second reload would come after the first signal, so it gets time to arrive before the
        // exact counts are compared.
        testsupport::spin(100);
        EXPECT_EQ(outcome.successes, 1) << c.name << ": " << outcome.failures.join(QLatin1Char(' ')).toStdString();
        // The caller hears of its success with the new rights already in place.
        EXPECT_TRUE(shownAtSuccess) << c.name;
        EXPECT_EQ(standIn().requestCount(reloads), before + 1) << c.name;
        ASSERT_EQ(reloaded.count(), 1) << c.name;
        EXPECT_TRUE(reloaded.first().first().toBool()) << c.name;
        EXPECT_FALSE(vc->isLocked()) << c.name;
    }
    // The review-stage package's device passport went to the signed-in account.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/sandbox/user/binding")), 1);
    KPUser::shareInstance().setIsReviewStage(false);

    // A receipt delivered later, by the re-send, is followed by its reload too; a
    // purchase that ended without a credit by none.
    fault(QStringLiteral("order/receipt"), 500, QStringLiteral("系统错误"));
    // Taken after the review stage is switched off, so it counts the normal address and leaves out
    // the reloads of the rows above.
    const int before = standIn().requestCount(QStringLiteral("/api/user/privileges"));
    QSignalSpy reloaded(&store(), &KPPurchaseManager::rightsReloaded);
    ASSERT_EQ(buy(QStringLiteral("401"), vc).failures, QStringList{QStringLiteral("系统错误")});
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/privileges")), before);
    EXPECT_EQ(reloaded.count(), 0);
    reachable();
    ASSERT_TRUE(testsupport::waitUntil([&] { return reloaded.count() > 0; }, 8000));
    ASSERT_TRUE(waitIdle());
    testsupport::spin(100);
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/privileges")), before + 1);
    // The 10 coins left by the film exchange plus the 60 of the package that the re-send
    // delivered.
    EXPECT_EQ(KPRights::coinCount(), 70);
}

TEST_F(KPPurchaseFlowTest, OldAndRestoredTransactionsGoToTheirOwnOrder)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    ASSERT_EQ(buy(QStringLiteral("401"), vc).successes, 1);
    const QString first = lastOrder();

    // A restored copy of the first payment and a payment with no order of ours arrive
    // while a second purchase of the same product runs.
    relaunch();
    KPUser::shareInstance().initializeUserInfo();
    platform::Payment old;
    old.productIdentifier = QStringLiteral("401");
    // The order number travels in applicationUsername. It is how a transaction that answers no
    // running purchase is led back to its order.
    old.applicationUsername = first;
    StoreTesting::seedTransaction(PaymentTransactionState::Restored, old);
    platform::Payment stray;
    stray.productIdentifier = QStringLiteral("401");
    // Paid, and for the same product as the purchase about to start, but without an order number.
    // It must not be taken for the payment of that purchase.
    const QString strayId = StoreTesting::seedTransaction(PaymentTransactionState::Purchased, stray);
    StoreTesting::scriptPayments({{StoreTesting::Outcome::Hold, 0}});
    Outcome second;
    store().requestVIPPurchaseWithVC(screen(), package(QStringLiteral("401")), [&] { ++second.successes; },
                                     [&](const QString& m) { second.failures << m; });
    // Two remain out of three: the restored payment has been finished and has left the queue, the
    // stray one stays, and the new one is last and held on the sheet.
    ASSERT_TRUE(testsupport::waitUntil(
        [] {
            const auto all = queue().transactions();
            return all.size() == 2 && all.last().transactionState == PaymentTransactionState::Purchasing;
        },
        8000));
    // The restored one went to the first order (already credited) and was finished.
    EXPECT_EQ(orderCredits(first), 1);
    EXPECT_EQ(second.calls(), 0);
    EXPECT_TRUE(queue().transaction(strayId).has_value());  // kept: nobody to credit it to

    const QString held = queue().transactions().last().transactionIdentifier;
    ASSERT_TRUE(StoreTesting::completeTransaction(held, {StoreTesting::Outcome::Succeed, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.calls() > 0; }, 8000));
    EXPECT_EQ(second.successes, 1);
    EXPECT_NE(lastOrder(), first);
    EXPECT_EQ(orderCredits(lastOrder()), 1);
    // One credit for each of the two purchases. The stray payment and the restored copy added
    // none.
    EXPECT_EQ(credits(), 2);
}

// The start renews the stored session while the receipt left waiting by the last run
// goes out: the receipt waits for the renewal and goes with the token it brought.
TEST_F(KPPurchaseFlowTest, AReceiptRefusedOnceIsCreditedOnceAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    fault(QStringLiteral("order/receipt"), 401, QStringLiteral("登录已过期，请重新登录"));
    EXPECT_EQ(buy(QStringLiteral("401"), vc).failures, QStringList{QStringLiteral("登录已过期，请重新登录")});
    const QString order = lastOrder();
    ASSERT_TRUE(receipts().archivedOrders().contains(order));
    // True while a paid receipt still waits for its credit; after delivery it is false again.
    EXPECT_TRUE(receipts().isConfirmingPayment());
    EXPECT_EQ(orderCredits(order), 0);

    // Twice: the second start finds nothing left to send.
    for (int start = 1; start <= 2; ++start) {
        relaunch();
        KPUser& user = KPUser::shareInstance();
        user.initializeUserInfo();
        // Remembered so that the renewal can be recognised by a changed token, which the start
        // brings about without a callback the test could wait for.
        const QString stored = user.userInfo()->authToken;
        const int postsBefore = posts(order);
        // Held long enough at the service for the renewal to replace the token first.
        if (start == 1)
            hold(QStringLiteral("/api/order/receipt"), 600);
        // The start's own order of steps.
        platform::ReachabilityManager::sharedManager().startMonitoring();
        KPRights::checkIfInReviewStage(user);
        store().startTransactionObserver();
        tellCreditsInTheWindow();
        ASSERT_TRUE(testsupport::waitUntil([&] { return user.userInfo()->authToken != stored; }, 8000)) << start;
        // Both must hold together: the credit has been made and no request is under way. The
        // renewal alone would not show that the receipt went out after it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return orderCredits(order) == 1 && waitIdle(100); }, 8000)) << start;
        // Longer than the hold set on the receipt above, so a second post of the same receipt
        // would get through and show up in the counts.
        testsupport::spin(800);
        EXPECT_EQ(orderCredits(order), 1) << start;
        EXPECT_TRUE(receipts().archivedOrders().isEmpty()) << start;
        EXPECT_TRUE(queueIsEmpty()) << start;
        EXPECT_FALSE(receipts().isConfirmingPayment()) << start;
        if (start == 1) {
            // Sent once, with the renewed session.
            EXPECT_EQ(posts(order), postsBefore + 1);
            EXPECT_EQ(standIn()
                          .lastRequest(QStringLiteral("/api/order/receipt"))
                          .value(QStringLiteral("params"))
                          .toObject()
                          .value(QStringLiteral("auth_token")),
                      user.userInfo()->authToken);
            ASSERT_TRUE(testsupport::waitUntil([&] { return windowTip() == KPReceiptManager::kConfirmedText; }, 8000));
        } else {
            // The archive was emptied by the first start, so the second has nothing to post even
            // though it renews the session too.
            EXPECT_EQ(posts(order), postsBefore);
        }
    }
    EXPECT_EQ(credits(), 1);
}

// A receipt that could not be delivered is sent again during the run: after the next
// session for a session refused, after a growing pause for anything else.
TEST_F(KPPurchaseFlowTest, AnUndeliveredReceiptIsSentAgainDuringTheRun)
{
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    storetest::Screen* vc = screen();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Seconds after the failure at which it is posted again; none: only after a renewal.
        QList<int> retries;
    };
    // The pauses grow: a retry comes 5 seconds after the failure, and the next 10 seconds after
    // that, at 15. The connection drops twice, for the purchase's own post and the first retry, so
    // the retry at 15 gets through. The server error hits one post, so the retry at 5 is enough. A
    // refused session has no pause at all.
    const Case cases[] = {
        {"refused for its session, then a renewal",
         [] { fault(QStringLiteral("order/receipt"), 401, QStringLiteral("登录已过期，请重新登录")); },
         {}},
        {"the connection dropped, twice", [] { drop(QStringLiteral("order/receipt"), false, false, 2); }, {5, 15}},
        {"a server error",
         [] {
             control(QStringLiteral("fault"), QJsonObject{{QStringLiteral("path"), QStringLiteral("order/receipt")},
                                                          {QStringLiteral("http"), 503}});
         },
         {5}},
    };
    for (const Case& c : cases) {
        c.arrange();
        QSignalSpy reloaded(&store(), &KPPurchaseManager::rightsReloaded);
        const Outcome outcome = buy(QStringLiteral("401"), vc);
        ASSERT_EQ(outcome.failures.size(), 1) << c.name;
        const QString order = lastOrder();
        ASSERT_TRUE(receipts().archivedOrders().contains(order)) << c.name;
        EXPECT_TRUE(receipts().isConfirmingPayment()) << c.name;
        // The purchase's own failed post is the first.
        int sent = 1;
        int at = 0;
        for (const int retry : c.retries) {
            // Stops one millisecond short to show that nothing goes out early, then takes the last
            // step below. For 5 that is 4999 and 1; for 15, with 5 seconds already gone, it is
            // 9999 and 1.
            platform::Clock::advance((retry - at) * 1000 - 1);
            testsupport::spin(100);
            EXPECT_EQ(posts(order), sent) << c.name << " before " << retry << " s";
            platform::Clock::advance(1);
            ++sent;
            EXPECT_TRUE(testsupport::waitUntil([&] { return posts(order) == sent; }, 8000))
                << c.name << " at " << retry;
            at = retry;
            // The retry has to be answered before the clock moves again, because the next pause is
            // counted from its failure.
            ASSERT_TRUE(waitIdle()) << c.name;
        }
        if (c.retries.isEmpty()) {
            // No pause sends it: the service would refuse the same session again.
            platform::Clock::advance(3600 * 1000);
            testsupport::spin(200);
            EXPECT_EQ(posts(order), 1) << c.name;
            // Empty until the callback runs, so the wait ends on a failed renewal as well as on a
            // good one. A failed one would then show as a missing credit below.
            std::optional<bool> renewed;
            KPUser::shareInstance().refreshTokenForServerWithBlock([&](bool ok) { renewed = ok; });
            ASSERT_TRUE(testsupport::waitUntil([&] { return renewed.has_value(); }, 8000)) << c.name;
            ++sent;
        }
        ASSERT_TRUE(testsupport::waitUntil([&] { return orderCredits(order) == 1; }, 8000)) << c.name;
        ASSERT_TRUE(waitIdle()) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return reloaded.count() == 1; }, 8000)) << c.name;
        testsupport::spin(100);
        EXPECT_EQ(posts(order), sent) << c.name;
        EXPECT_EQ(orderCredits(order), 1) << c.name;
        EXPECT_FALSE(receipts().isConfirmingPayment()) << c.name;
        EXPECT_TRUE(queueIsEmpty()) << c.name;
        EXPECT_EQ(windowTip(), KPReceiptManager::kConfirmedText) << c.name;
        // Nothing more once credited.
        platform::Clock::advance(600 * 1000);
        // Ten minutes on the clock are well past both pauses, so a retry left scheduled after the
        // credit would have been sent by now.
        testsupport::spin(100);
        EXPECT_EQ(posts(order), sent) << c.name;
    }
}

}  // namespace
