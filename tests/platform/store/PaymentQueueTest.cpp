// The simulated platform store: product requests, the payment sheet that asks the
// person to confirm each payment, payments through their states as scripted, signed
// receipts, finishing, restore, and the queue kept across runs.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Services.h"
#include "platform/net/ReachabilityManager.h"
#include "platform/store/PaymentQueue.h"
#include "platform/store/PaymentSheet.h"
#include "platform/store/ProductsRequest.h"
#include "platform/store/StoreTesting.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/Button.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

#include <QPointer>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

#include <gtest/gtest.h>

namespace {

using platform::PaymentQueue;
using platform::PaymentTransaction;
using platform::PaymentTransactionState;
using platform::StoreTesting;

// Keeps what the queue reports, in order of arrival, and never clears itself. Tests therefore wait
// for a total count, or clear updates between payments to count from zero again.
class Recorder final : public QObject, public platform::PaymentTransactionObserver {
public:
    QList<PaymentTransaction> updates;
    QList<PaymentTransaction> removed;
    int restoresFinished = 0;
    void paymentQueueUpdatedTransactions(PaymentQueue&, const QList<PaymentTransaction>& transactions) override
    {
        // One call may carry several transactions. Appending them to one flat list makes the
        // counts independent of how the queue groups its reports.
        updates += transactions;
    }
    void paymentQueueRemovedTransactions(PaymentQueue&, const QList<PaymentTransaction>& transactions) override
    {
        removed += transactions;
    }
    void paymentQueueRestoreCompletedTransactionsFinished(PaymentQueue&) override { ++restoresFinished; }
    // Reduces the updates to their states, so that a whole path can be compared in one
    // expectation. A missing, extra or misplaced update then fails the comparison.
    [[nodiscard]] QList<PaymentTransactionState> states() const
    {
        QList<PaymentTransactionState> out;
        for (const PaymentTransaction& t : updates)
            out.append(t.transactionState);
        return out;
    }
};

// Copies what the callbacks pass by reference, so the answer can be read after the request is
// gone. The two optionals tell "no answer yet" apart from a response and from a failure.
class ProductsAnswer final : public platform::ProductsRequestDelegate {
public:
    std::optional<platform::ProductsResponse> response;
    std::optional<platform::Error> error;
    // Kept apart from response because it comes by a separate callback. A response that is never
    // followed by requestDidFinish leaves this false.
    bool finished = false;
    void productsRequestDidReceiveResponse(platform::ProductsRequest*, const platform::ProductsResponse& r) override
    {
        response = r;
    }
    void requestDidFinish(platform::ProductsRequest*) override { finished = true; }
    void requestDidFailWithError(platform::ProductsRequest*, const platform::Error& e) override { error = e; }
};

class PaymentQueueTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        // The sheet has its own tests below; here every payment is confirmed.
        StoreTesting::setConfirmation(StoreTesting::Confirmation::Confirm);
    }
    // The queue is asked for at each use instead of being held in a reference, because tests call
    // relaunch() midway and must then talk to whatever queue is the default.
    static PaymentQueue& queue() { return PaymentQueue::defaultQueue(); }
    // The order travels in applicationUsername. It is the mark by which tests recognise a payment
    // in updates, in receipts and after a relaunch.
    static platform::Payment payment(const QString& product, const QString& order = QStringLiteral("VO1"))
    {
        platform::Payment p;
        p.productIdentifier = product;
        p.applicationUsername = order;
        return p;
    }
    // Runs one request to its end and returns what the delegate heard. After two seconds without
    // an answer both optionals are still empty, so callers assert on the one they expect before
    // reading through it. The answer is declared before the request that points at it, and so
    // outlives it.
    static ProductsAnswer ask(const QSet<QString>& ids)
    {
        ProductsAnswer answer;
        platform::ProductsRequest request(ids);
        request.setDelegate(&answer);
        request.start();
        testsupport::waitUntil([&] { return answer.response || answer.error; }, 2000);
        return answer;
    }
    // The receipt's payload when its signature holds under the configured key.
    static std::optional<QJsonObject> verify(const QByteArray& receipt)
    {
        // A receipt is two base64url texts joined by a dot: the payload, then its signature. That
        // alphabet has no dot, so a well-formed receipt always splits into exactly two parts, and
        // any other count is refused.
        const QList<QByteArray> parts = receipt.split('.');
        if (parts.size() != 2)
            return std::nullopt;
        // The signature covers the encoded payload text, not the decoded JSON, so key order and
        // spacing need not be reproduced. The comparison is between encoded forms and the padding
        // must match too: the 32 bytes of SHA-256 make 43 characters once the trailing equals sign
        // is left out.
        const QByteArray expected =
            QMessageAuthenticationCode::hash(parts[0], PaymentQueue::receiptKey(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (expected != parts[1])
            return std::nullopt;
        // A signed payload that is not a JSON object comes back as an empty object, not as
        // nullopt. Its fields then read as empty strings and the callers' comparisons fail.
        return QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding)).object();
    }
};

// The steps build on one another: the application's own product list comes first, then a list set
// by the test, then the same list offline, and last a cancelled request.
TEST_F(PaymentQueueTest, ProductRequests)
{
    ProductsAnswer open = ask({QStringLiteral("401")});
    ASSERT_TRUE(open.response);
    ASSERT_EQ(open.response->products.size(), 1);
    EXPECT_EQ(open.response->products.first().productIdentifier, QStringLiteral("401"));
    // Title and price as the application registered them (the bundle's list).
    EXPECT_EQ(open.response->products.first().localizedTitle, QStringLiteral("60影币"));
    // Prices are whole numbers of hundredths: the 600 here is what the payment sheet shows as
    // ¥6.00, and the 1990 below as ¥19.90.
    EXPECT_EQ(open.response->products.first().price, 600);
    EXPECT_TRUE(open.finished);
    // While no list has been set by the test, an identifier that is not registered is still
    // answered as a product, with the identifier itself as its title.
    const ProductsAnswer unlisted = ask({QStringLiteral("777")});
    ASSERT_TRUE(unlisted.response);
    ASSERT_EQ(unlisted.response->products.size(), 1);
    EXPECT_EQ(unlisted.response->products.first().localizedTitle, QStringLiteral("777"));

    // From here the list set by the test decides. An identifier missing from it, such as 999, is
    // no longer made into a product but comes back among the invalid ones, in the same response as
    // the product that was found.
    StoreTesting::setProducts({platform::Product{QStringLiteral("301"), QStringLiteral("1个月会员"), 1990}});
    ProductsAnswer sold = ask({QStringLiteral("301"), QStringLiteral("999")});
    ASSERT_TRUE(sold.response);
    ASSERT_EQ(sold.response->products.size(), 1);
    EXPECT_EQ(sold.response->products.first().price, 1990);
    EXPECT_EQ(sold.response->invalidProductIdentifiers, QStringList{QStringLiteral("999")});

    // Without a network the request ends through the error callback, which ask also waits for, so
    // this case does not have to run into the time limit.
    platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::NotReachable);
    ProductsAnswer offline = ask({QStringLiteral("301")});
    ASSERT_TRUE(offline.error);
    EXPECT_EQ(offline.error->code(), platform::URLError::kNotConnectedToInternet);
    // The network has to be back before the cancelled request. Otherwise the last case would try
    // cancelling only on the failing path.
    platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::ReachableViaWiFi);

    // A cancelled request tells nothing.
    ProductsAnswer cancelled;
    platform::ProductsRequest request({QStringLiteral("301")});
    request.setDelegate(&cancelled);
    request.start();
    request.cancel();
    // Silence cannot be waited for, so the event loop runs for a short while to give a late
    // callback its chance to arrive.
    testsupport::spin(50);
    EXPECT_FALSE(cancelled.response || cancelled.error);
}

// Runs one payment for each scripted outcome, then a held one that the test completes by hand.
TEST_F(PaymentQueueTest, PaymentsEndAsScripted)
{
    using Outcome = StoreTesting::Outcome;
    struct Case {
        StoreTesting::Step step;
        PaymentTransactionState end;
        // For Fail, the number in the step comes back as the transaction's error code, here 4 and
        // 7. A cancelled payment carries kPaymentCancelled although its step says 0. Outcomes
        // without an error expect 0.
        int errorCode;
    } const cases[] = {
        {{Outcome::Succeed, 0}, PaymentTransactionState::Purchased, 0},
        {{Outcome::Cancel, 0}, PaymentTransactionState::Failed, platform::StoreError::kPaymentCancelled},
        {{Outcome::Fail, 4}, PaymentTransactionState::Failed, 4},
        {{Outcome::Fail, 7}, PaymentTransactionState::Failed, 7},
        {{Outcome::Defer, 0}, PaymentTransactionState::Deferred, 0},
    };
    Recorder recorder;
    queue().addTransactionObserver(&recorder);
    // The whole script is handed over before the first payment, and each payment takes the next
    // step. The loop that pays must therefore walk the same cases in the same order.
    QList<StoreTesting::Step> script;
    for (const Case& c : cases)
        script.append(c.step);
    StoreTesting::scriptPayments(script);
    for (const Case& c : cases) {
        // Clearing makes the count of two below belong to this payment alone.
        recorder.updates.clear();
        queue().addPayment(payment(QStringLiteral("401")));
        EXPECT_TRUE(recorder.updates.isEmpty());  // never before the call returns
        // A payment is reported twice, first as purchasing and then in its end state. Waiting for
        // the count rather than for the expected state lets a wrong end state fail at once instead
        // of timing out.
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.updates.size() == 2; }, 2000));
        EXPECT_EQ(recorder.states(), (QList<PaymentTransactionState>{PaymentTransactionState::Purchasing, c.end}));
        const PaymentTransaction& t = recorder.updates.last();
        EXPECT_EQ(t.error.code(), c.errorCode);
        EXPECT_EQ(t.payment.applicationUsername, QStringLiteral("VO1"));
        // Checks both directions: a purchased transaction must have a receipt, and a failed or
        // deferred one must not.
        EXPECT_EQ(t.transactionReceipt.isEmpty(), c.end != PaymentTransactionState::Purchased);
    }
    // A held payment stays purchasing until completed.
    StoreTesting::scriptPayments({{Outcome::Hold, 0}});
    recorder.updates.clear();
    queue().addPayment(payment(QStringLiteral("402")));
    // This spins instead of waiting for a condition, because the point is that no second update
    // follows.
    testsupport::spin(50);
    ASSERT_EQ(recorder.states(), QList<PaymentTransactionState>{PaymentTransactionState::Purchasing});
    const QString held = recorder.updates.first().transactionIdentifier;
    // A transaction that is still purchasing cannot be finished. The refusal also leaves it in
    // place, as the completion on the next line needs it.
    EXPECT_FALSE(queue().finishTransaction(held));
    ASSERT_TRUE(StoreTesting::completeTransaction(held, {Outcome::Succeed, 0}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.updates.size() == 2; }, 2000));
    EXPECT_EQ(recorder.updates.last().transactionState, PaymentTransactionState::Purchased);
    // The recorder is a local, so it is taken off the queue before it goes out of scope.
    queue().removeTransactionObserver(&recorder);
}

TEST_F(PaymentQueueTest, ReceiptIsSignedForItsPayment)
{
    Recorder recorder;
    queue().addTransactionObserver(&recorder);
    queue().addPayment(payment(QStringLiteral("301"), QStringLiteral("VO777")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.updates.size() == 2; }, 2000));
    const PaymentTransaction t = recorder.updates.last();
    const std::optional<QJsonObject> payload = verify(t.transactionReceipt);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->value(QStringLiteral("transaction_id")).toString(), t.transactionIdentifier);
    // A first purchase is its own original. The two identifiers differ only for a restored
    // transaction, which SeededTransactionsAndRestore checks.
    EXPECT_EQ(payload->value(QStringLiteral("original_transaction_id")).toString(), t.transactionIdentifier);
    EXPECT_EQ(payload->value(QStringLiteral("product_id")).toString(), QStringLiteral("301"));
    EXPECT_EQ(payload->value(QStringLiteral("application_username")).toString(), QStringLiteral("VO777"));

    QByteArray forged = t.transactionReceipt;
    // Changes one character inside the payload part. Choosing B when the character is already A
    // guarantees a real change, and both letters belong to the base64url alphabet. The receipt
    // still splits in two, and it is the signature comparison that refuses it.
    forged[5] = forged[5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(verify(forged));
    queue().removeTransactionObserver(&recorder);
}

// Each relaunch() stands for one run ending and the next beginning. The test follows one queue
// file through several runs: written normally, then unreadable, then readable again, then damaged.
TEST_F(PaymentQueueTest, UnfinishedTransactionsOutliveTheProcess)
{
    // Kept as a plain identifier outside the block, since it is needed after the recorder and the
    // run that made the purchase are gone.
    QString bought;
    {
        Recorder recorder;
        queue().addTransactionObserver(&recorder);
        StoreTesting::scriptPayments({{StoreTesting::Outcome::Succeed, 0}, {StoreTesting::Outcome::Defer, 0}});
        queue().addPayment(payment(QStringLiteral("401"), QStringLiteral("VO1")));
        queue().addPayment(payment(QStringLiteral("402"), QStringLiteral("VO2")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.updates.size() == 4; }, 2000));
        // Both payments are reported as purchasing before either ends: 0 and 1 are the purchasing
        // updates, 2 is the purchase of 401 and 3 the deferral of 402. Index 2 therefore names the
        // one that can be finished later.
        bought = recorder.updates.at(2).transactionIdentifier;
    }
    const QFile::Permissions mode = QFile::permissions(StoreTesting::queuePath());
    // The mask picks out the group and other bits for reading and writing, so the check does not
    // depend on which owner bits are set.
    EXPECT_EQ(mode & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    relaunch();

    // The next run's first observer hears of both, the receipt intact.
    Recorder next;
    queue().addTransactionObserver(&next);
    // The stored queue is told as one update per transaction, in its present state. The purchasing
    // updates of the earlier run are not repeated, hence two and not four.
    ASSERT_TRUE(testsupport::waitUntil([&] { return next.updates.size() == 2; }, 2000));
    EXPECT_EQ(next.states(),
              (QList<PaymentTransactionState>{PaymentTransactionState::Purchased, PaymentTransactionState::Deferred}));
    EXPECT_TRUE(verify(next.updates.first().transactionReceipt));
    // What was waiting from the earlier run is told once. An observer added after the first one
    // hears nothing of it.
    Recorder second;
    queue().addTransactionObserver(&second);
    testsupport::spin(30);
    EXPECT_TRUE(second.updates.isEmpty());

    EXPECT_FALSE(queue().finishTransaction(next.updates.last().transactionIdentifier));  // deferred
    // Finishing succeeds once for a purchased transaction. The second call finds nothing left to
    // finish and says so by returning false.
    ASSERT_TRUE(queue().finishTransaction(bought));
    EXPECT_FALSE(queue().finishTransaction(bought));
    ASSERT_TRUE(testsupport::waitUntil([&] { return next.removed.size() == 1; }, 2000));
    relaunch();
    // The deferred transaction is the one that remains. The finished one has left the queue, but
    // its identifier is remembered across runs in a list of its own.
    EXPECT_EQ(queue().transactions().size(), 1);
    EXPECT_EQ(StoreTesting::finishedTransactionIdentifiers(), QStringList{bought});

    // A file that cannot be opened (a wrong mode) is said, and neither set aside nor
    // written over by this run's payments: a later run that can read it has them all.
    const QString path = StoreTesting::queuePath();
    QFile::setPermissions(path, {});
    {
        testsupport::FileModesBind modes;
        // The capture has to begin before the relaunch, because the message about the file is
        // expected from the reading that follows it.
        testsupport::LogCapture log;
        relaunch();
        EXPECT_TRUE(queue().transactions().isEmpty());
        EXPECT_TRUE(log.text().contains(path + QStringLiteral(" cannot be read"))) << log.text().toStdString();
        StoreTesting::setConfirmation(StoreTesting::Confirmation::Confirm);  // a relaunch asks again
        Recorder meanwhile;
        queue().addTransactionObserver(&meanwhile);
        // Payments still work during a run that could not read its file, but this one must not
        // reach the disk. If it did, it would replace the stored deferred transaction and the
        // finished identifier.
        queue().addPayment(payment(QStringLiteral("401"), QStringLiteral("VO3")));
        ASSERT_TRUE(testsupport::waitUntil([&] { return meanwhile.updates.size() == 2; }, 2000));
        queue().removeTransactionObserver(&meanwhile);
    }
    // The mode goes back before the next relaunch, which has to read the file. The damaging step
    // further down also needs to read and write it.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    relaunch();
    // Still one transaction, the deferred one from the first run. VO3 was paid while the file was
    // unreadable and is not in it.
    EXPECT_EQ(queue().transactions().size(), 1);
    EXPECT_EQ(StoreTesting::finishedTransactionIdentifiers(), QStringList{bought});

    // A damaged file is set aside, said, and reads as an empty queue.
    QByteArray damaged;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The first 20 bytes are too few to hold a whole queue, so the JSON breaks off in the
        // middle. They are kept to compare with the copy set aside.
        damaged = file.readAll().left(20);
        file.resize(0);
        file.write(damaged);
    }
    testsupport::LogCapture log;
    relaunch();
    EXPECT_TRUE(queue().transactions().isEmpty());
    const QDir folder = QFileInfo(path).dir();
    // The name ends in a part the test does not know, hence the pattern. Exactly one match shows
    // that the damaged file was moved once.
    const QStringList aside = folder.entryList({QStringLiteral("queue.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile copy(folder.filePath(aside.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The copy holds the damaged bytes unchanged, so whatever could still be recovered from them
    // is not lost.
    EXPECT_EQ(copy.readAll(), damaged);
    EXPECT_TRUE(log.text().contains(path + QStringLiteral(" is damaged"))) << log.text().toStdString();
}

TEST_F(PaymentQueueTest, SeededTransactionsAndRestore)
{
    // Puts a purchased transaction into the queue without a payment. The observer then gets a
    // single update, with no purchasing state before it.
    const QString seeded =
        StoreTesting::seedTransaction(PaymentTransactionState::Purchased, payment(QStringLiteral("401"), QStringLiteral("VO5")));
    Recorder recorder;
    queue().addTransactionObserver(&recorder);
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.updates.size() == 1; }, 2000));
    EXPECT_EQ(recorder.updates.first().transactionIdentifier, seeded);
    EXPECT_TRUE(verify(recorder.updates.first().transactionReceipt));
    ASSERT_TRUE(queue().finishTransaction(seeded));

    queue().addPayment(payment(QStringLiteral("301"), QStringLiteral("VO6")));
    // The count runs on from the seeded transaction: its one update and the two of this payment
    // make three.
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.updates.size() == 3; }, 2000));
    const QString purchased = recorder.updates.last().transactionIdentifier;
    ASSERT_TRUE(queue().finishTransaction(purchased));

    // Cleared so that anything found after the restore was reported by the restore.
    recorder.updates.clear();
    queue().restoreCompletedTransactions();
    ASSERT_TRUE(testsupport::waitUntil([&] { return recorder.restoresFinished == 1; }, 2000));
    // Two purchases have been finished by now, 401 and 301, and only 301 comes back.
    ASSERT_EQ(recorder.updates.size(), 1);
    const PaymentTransaction restored = recorder.updates.first();
    EXPECT_EQ(restored.transactionState, PaymentTransactionState::Restored);
    // The restored transaction points back to the purchase it stands for, and its signed receipt
    // names the same original.
    EXPECT_EQ(restored.originalTransactionIdentifier, purchased);
    EXPECT_EQ(restored.payment.applicationUsername, QStringLiteral("VO6"));
    EXPECT_EQ(verify(restored.transactionReceipt)->value(QStringLiteral("original_transaction_id")).toString(), purchased);
    queue().removeTransactionObserver(&recorder);
}

TEST_F(PaymentQueueTest, DestroyedObserversAreForgotten)
{
    auto* recorder = new Recorder();
    queue().addTransactionObserver(recorder);
    // Deleted without being removed from the queue first. If the queue kept the pointer, the
    // updates of the next payment would call a destroyed object.
    delete recorder;
    queue().addPayment(payment(QStringLiteral("401")));
    testsupport::spin(50);
    // The payment is taken and stays in the queue although nobody is listening.
    EXPECT_EQ(queue().transactions().size(), 1);
    StoreTesting::setCanMakePayments(false);
    EXPECT_FALSE(PaymentQueue::canMakePayments());
}

// The payment sheet over a shown window: the person's answer decides each payment.
class PaymentSheetTest : public PaymentQueueTest {
protected:
    // The base set-up runs first because it chooses Confirm, which would otherwise undo the Ask
    // set here. The window is up before any payment is made, so the sheet has something to appear
    // over.
    void SetUp() override
    {
        PaymentQueueTest::SetUp();
        StoreTesting::setConfirmation(StoreTesting::Confirmation::Ask);
        m_window = new platform::Window();
        m_window->makeKeyAndVisible();
        queue().addTransactionObserver(&m_recorder);
    }
    void TearDown() override
    {
        // A test may already have deleted the window. The QPointer is null then, and deleting null
        // does nothing.
        delete m_window.data();
        PaymentQueueTest::TearDown();
    }
    // A finger put down where view is, whatever is on top there.
    void press(platform::View* view)
    {
        // Taps by position in window coordinates and reports nothing back, so it also suits a
        // button that is expected not to answer. Where the tap has to land, the tests use
        // TestDriver::tap and assert its result.
        platform::TestDriver::tapWindow(m_window, view->convertPointToView(view->bounds().center(), nullptr));
    }
    // Waits for the sheet of one particular product. Waiting for just any sheet would not do,
    // since the one for the previous payment can still be on screen when the next is due.
    static bool sheetFor(const QString& title)
    {
        return testsupport::waitUntil(
            [&] {
                return platform::PaymentSheet::shownSheet()
                       && platform::PaymentSheet::shownSheet()->productTitle() == title;
            },
            2000);
    }
    // The last matching update wins, so this is the present state of that order. It is empty until
    // the order has been reported once, and callers that read through it rely on that having
    // happened.
    std::optional<PaymentTransaction> latest(const QString& order) const
    {
        std::optional<PaymentTransaction> found;
        for (const PaymentTransaction& t : m_recorder.updates) {
            if (t.payment.applicationUsername == order)
                found = t;
        }
        return found;
    }

    // Becomes null when a test deletes the window itself, which lets TearDown delete it without
    // asking.
    QPointer<platform::Window> m_window;
    Recorder m_recorder;
};

TEST_F(PaymentSheetTest, NothingIsPaidUntilThePersonConfirms)
{
    queue().addPayment(payment(QStringLiteral("301")));
    ASSERT_TRUE(sheetFor(QStringLiteral("1个月会员")));
    platform::PaymentSheet* sheet = platform::PaymentSheet::shownSheet();
    EXPECT_EQ(sheet->priceText(), QStringLiteral("¥19.90"));
    EXPECT_EQ(sheet->window(), m_window.data());
    ASSERT_TRUE(StoreTesting::awaitingConfirmation());
    EXPECT_EQ(StoreTesting::awaitingConfirmation()->payment.applicationUsername, QStringLiteral("VO1"));

    // A tap on 购买 in the moment it appears (the rest of a double tap), and taps on
    // the dimmed screen around it, answer nothing.
    press(sheet->confirmButton());
    platform::TestDriver::tapWindow(m_window, QPointF(160, 120));
    testsupport::spin(50);
    EXPECT_EQ(m_recorder.states(), QList<PaymentTransactionState>{PaymentTransactionState::Purchasing});
    EXPECT_EQ(platform::PaymentSheet::shownSheet(), sheet);
    EXPECT_FALSE(sheet->isArmed());

    // The constant is in seconds and the clock takes milliseconds. Moving the clock arms the sheet
    // without really waiting.
    platform::Clock::advance(qint64(platform::PaymentSheet::kArmSeconds * 1000));
    ASSERT_TRUE(sheet->isArmed());
    ASSERT_TRUE(platform::TestDriver::tap(sheet->confirmButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.updates.size() == 2; }, 2000));
    EXPECT_EQ(m_recorder.states(), (QList<PaymentTransactionState>{PaymentTransactionState::Purchasing,
                                                                   PaymentTransactionState::Purchased}));
    // The payment is settled as soon as it is answered, even though the sheet stays on screen for
    // a while after that.
    EXPECT_FALSE(StoreTesting::awaitingConfirmation());

    // The sheet says so a moment longer, taking the rest of a double tap.
    EXPECT_EQ(platform::PaymentSheet::shownSheet(), sheet);
    EXPECT_EQ(sheet->confirmButton()->currentTitle(), QStringLiteral("支付完成"));
    EXPECT_TRUE(sheet->cancelButton()->isHidden());
    press(sheet->confirmButton());
    testsupport::spin(50);
    // A second answer would show up as a third update.
    EXPECT_EQ(m_recorder.updates.size(), 2);
    platform::Clock::advance(qint64(platform::PaymentSheet::kFinishSeconds * 1000));
    ASSERT_TRUE(testsupport::waitUntil([] { return platform::PaymentSheet::shownSheet() == nullptr; }, 2000));

    // 取消 needs no waiting: the payment fails as the store's ordinary cancellation.
    m_recorder.updates.clear();
    queue().addPayment(payment(QStringLiteral("401"), QStringLiteral("VO2")));
    ASSERT_TRUE(sheetFor(QStringLiteral("60影币")));
    EXPECT_EQ(platform::PaymentSheet::shownSheet()->priceText(), QStringLiteral("¥6.00"));
    // Tapped without advancing the clock, so the delay that guards the confirm button does not
    // apply to this one.
    ASSERT_TRUE(platform::TestDriver::tap(platform::PaymentSheet::shownSheet()->cancelButton()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return m_recorder.updates.size() == 2; }, 2000));
    EXPECT_EQ(m_recorder.updates.last().transactionState, PaymentTransactionState::Failed);
    EXPECT_EQ(m_recorder.updates.last().error.code(), platform::StoreError::kPaymentCancelled);
    EXPECT_TRUE(m_recorder.updates.last().transactionReceipt.isEmpty());
}

TEST_F(PaymentSheetTest, OneSheetAtATimeAndNoneOutlivesItsRun)
{
    queue().addPayment(payment(QStringLiteral("401"), QStringLiteral("VO1")));
    queue().addPayment(payment(QStringLiteral("402"), QStringLiteral("VO2")));
    ASSERT_TRUE(sheetFor(QStringLiteral("60影币")));
    // Both payments are in the queue, but only the first has a sheet. The second waits until the
    // first is answered.
    EXPECT_EQ(platform::TestDriver::findViews<platform::PaymentSheet>().size(), 1);
    ASSERT_TRUE(StoreTesting::answerConfirmation(true));
    ASSERT_TRUE(sheetFor(QStringLiteral("300影币")));
    EXPECT_EQ(platform::TestDriver::findViews<platform::PaymentSheet>().size(), 1);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return latest(QStringLiteral("VO1"))->transactionState == PaymentTransactionState::Purchased; }, 2000));
    EXPECT_EQ(latest(QStringLiteral("VO2"))->transactionState, PaymentTransactionState::Purchasing);

    // The window goes with its sheet unanswered: nothing was confirmed.
    delete m_window.data();
    // Losing the window counts as a refusal: the payment fails with the same code as a tap on 取消.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return latest(QStringLiteral("VO2"))->transactionState == PaymentTransactionState::Failed; }, 2000));
    EXPECT_EQ(latest(QStringLiteral("VO2"))->error.code(), platform::StoreError::kPaymentCancelled);
    // Nothing is waiting for an answer any more, so even a confirmation is turned down.
    EXPECT_FALSE(StoreTesting::answerConfirmation(true));

    // A run that ends while its sheet asks leaves a payment nobody confirmed: the next
    // run reads it back cancelled, and its first observer hears so.
    m_window = new platform::Window();
    m_window->makeKeyAndVisible();
    queue().addPayment(payment(QStringLiteral("403"), QStringLiteral("VO3")));
    ASSERT_TRUE(sheetFor(QStringLiteral("980影币")));
    relaunch();
    EXPECT_EQ(platform::PaymentSheet::shownSheet(), nullptr);
    Recorder next;
    queue().addTransactionObserver(&next);
    // None of the three payments was finished, so all were kept: VO1 purchased, VO2 failed and VO3
    // now failed as well. They are told in the order they were made, which puts VO3 last.
    ASSERT_TRUE(testsupport::waitUntil([&] { return next.updates.size() == 3; }, 2000));
    const PaymentTransaction left = next.updates.last();
    EXPECT_EQ(left.payment.applicationUsername, QStringLiteral("VO3"));
    EXPECT_EQ(left.transactionState, PaymentTransactionState::Failed);
    EXPECT_EQ(left.error.code(), platform::StoreError::kPaymentCancelled);
    // A failed transaction can be finished, unlike a purchasing or a deferred one.
    EXPECT_TRUE(queue().finishTransaction(left.transactionIdentifier));
    queue().removeTransactionObserver(&next);
}

}  // namespace
