// A paid package survives the client dying at any step of its purchase: the client
// runs as a child process (this executable, one test) that is killed at the step,
// then started again over the same folders; the service must have credited the
// order exactly once, and nothing may be left unfinished.

#include "tests/store/StoreFixture.h"

#include "purchase/KPPurchaseManager.h"
#include "service/KPUserDataSource.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/net/ReachabilityManager.h"

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

namespace {

// The parent hands its settings to the child in these environment variables: the folder that acts
// as the device, the step to die at (empty for a normal launch) and the account.
constexpr char kRootVariable[] = "KP_DURABILITY_ROOT";
constexpr char kKillVariable[] = "KP_DURABILITY_KILL_AT";
constexpr char kPassportVariable[] = "KP_DURABILITY_PASSPORT";

// The client side, run only as the child of the test below.
class PurchaseDurabilityChild : public testsupport::Test {};

TEST_F(PurchaseDurabilityChild, Run)
{
    // An ordinary run of the whole executable also reaches this test. Without the folder from the
    // parent there is nothing to continue, so it skips.
    if (qEnvironmentVariableIsEmpty(kRootVariable))
        GTEST_SKIP() << "runs as a child process only";
    // The folder is switched before the user and the store are used below, so that they work on
    // what the previous launch left there.
    platform::Paths::setRoot(qEnvironmentVariable(kRootVariable));
    platform::Services::reset();
    platform::StoreTesting::setConfirmation(platform::StoreTesting::Confirmation::Confirm);
    platform::Bundle::setInfo({QStringLiteral("3.1.0"), QStringLiteral("310"), QStringLiteral("com.varn.video"),
                               QStringLiteral("Varn Video")});
    const QString killAt = qEnvironmentVariable(kKillVariable);
    // SIGKILL cannot be caught: no destructor runs and no buffer is flushed, so only what was
    // already handed to the system survives, as in a real crash. An empty killAt matches none of
    // the steps the parent names, and the launch runs through.
    KPReceiptManager::setProbe([killAt](const char* step) {
        if (killAt == QLatin1String(step))
            std::raise(SIGKILL);
    });

    KPUser& user = KPUser::shareInstance();
    user.initializeUserInfo();
    // Later launches over the same folder may find the login already restored, and then no request
    // is made.
    if (!user.isLogin()) {
        auto client = KPAFDataSource::manager();
        KPUserDataSource users(client.get());
        bool answered = false;
        users.login({{QStringLiteral("passport"), qEnvironmentVariable(kPassportVariable)},
                     {QStringLiteral("pwd"), storetest::kPassword}},
                    [&](bool, const KPCallBackResult&) { answered = true; });
        ASSERT_TRUE(testsupport::waitUntil([&] { return answered; }, 8000));
        ASSERT_TRUE(user.isLogin());
    }
    KPPurchaseManager& store = KPPurchaseManager::shareInstance();
    // Every launch starts the observer, and a recovery launch makes no purchase of its own, so
    // whatever it delivers comes from the queue and the archive.
    store.startTransactionObserver();
    platform::ReachabilityManager::sharedManager().startMonitoring();

    // Success and failure both set the flag, and the result of the wait is ignored: reaching FAIL
    // in any way means the step never killed the process. The child then exits normally, which the
    // parent does not accept for this run.
    if (!killAt.isEmpty()) {
        KPPrePayRequestModel model;
        model.pay_method = QStringLiteral("ios_iap");
        model.commodity_id = QStringLiteral("401");
        model.passport = user.userInfo()->passport;
        model.auth_token = user.userInfo()->authToken;
        model.memo = QStringLiteral("");
        bool ended = false;
        store.requestVIPPurchaseWithVC(nullptr, model, [&] { ended = true; }, [&](const QString&) { ended = true; });
        testsupport::waitUntil([&] { return ended; }, 10000);
        FAIL() << "the purchase ran past " << killAt.toStdString();
    }

    // The next launch: whatever was paid is delivered and finished.
    auto settled = [&store] {
        // An archived order without receipt data may stay, since nothing was paid for it; this is
        // the state a death at "order-written" can leave. One that holds a receipt is still owed
        // to the buyer.
        for (const QString& order : store.receipts().archivedOrders()) {
            const auto archived = store.receipts().archived(order);
            if (archived && !archived->receipt_data.isEmpty())
                return false;
        }
        for (const platform::PaymentTransaction& t : platform::PaymentQueue::defaultQueue().transactions()) {
            if (t.transactionState == platform::PaymentTransactionState::Purchased)
                return false;
        }
        return !store.receipts().isResending();
    };
    ASSERT_TRUE(testsupport::waitUntil(settled, 10000));
}

class PurchaseDurabilityTest : public storetest::StoreFixture {
protected:
    // Runs the child; true when it ended as expected (killed, or passed).
    static bool runChild(const QString& root, const QString& passport, const QString& killAt, QString* log)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kRootVariable), root);
        environment.insert(QLatin1String(kPassportVariable), passport);
        // The step is set even when empty, so a value inherited from the surrounding environment
        // cannot kill a recovery launch.
        environment.insert(QLatin1String(kKillVariable), killAt);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=PurchaseDurabilityChild.Run")});
        // The child's own waits add up to at most 18 seconds, 8 for the login and 10 for the
        // purchase or the settling, so a minute means it hangs. This branch must return false
        // itself: kill() also ends in CrashExit, which would otherwise pass for the expected
        // death.
        if (!child.waitForFinished(60000)) {
            child.kill();
            child.waitForFinished();
            *log = QStringLiteral("timed out\n") + QString::fromUtf8(child.readAll());
            return false;
        }
        *log = QString::fromUtf8(child.readAll());
        if (!killAt.isEmpty())
            return child.exitStatus() == QProcess::CrashExit;
        // Exit code 0 is not enough, because a skipped test or a filter that matches nothing also
        // exits with 0. The log must name one passed test.
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
            && log->contains(QLatin1String("[  PASSED  ] 1 test"));
    }
};

TEST_F(PurchaseDurabilityTest, KilledAtAnyStepTheOrderIsCreditedExactlyOnce)
{
    // From "paid" on, the later launches must bring the credit to exactly 1: 0 would be a lost
    // payment and 2 a double delivery.
    struct Case {
        const char* step;
        int credits;
    } const cases[] = {
        {"order-written", 0},  // before any money moved: nothing paid, nothing credited
        {"paid", 1},
        {"archive-written", 1},
        {"posted", 1},
        {"accepted", 1},
    };
    for (const Case& c : cases) {
        // Each step gets its own folder and account, so credits cannot mix between cases, while
        // the three launches of one case share both.
        QTemporaryDir device;
        ASSERT_TRUE(device.isValid());
        const QString passport = QStringLiteral("buyer-%1@varn.example").arg(QString::fromLatin1(c.step));
        createAccount(passport, storetest::kPassword);

        QString log;
        ASSERT_TRUE(runChild(device.path(), passport, QString::fromLatin1(c.step), &log))
            << c.step << "\n" << log.toStdString();
        ASSERT_TRUE(runChild(device.path(), passport, QString(), &log)) << c.step << "\n" << log.toStdString();
        // A third launch changes nothing more.
        ASSERT_TRUE(runChild(device.path(), passport, QString(), &log)) << c.step << "\n" << log.toStdString();

        EXPECT_EQ(credits(passport), c.credits) << c.step;
        const QJsonArray orders =
            storeControl("GET", QStringLiteral("credits?passport=") + QString::fromLatin1(QUrl::toPercentEncoding(passport)))
                .value(QStringLiteral("orders"))
                .toArray();
        // One order must exist even where nothing was credited, and recovery must not have opened
        // a second one.
        ASSERT_EQ(orders.size(), 1) << c.step;
        EXPECT_LE(orders.first().toObject().value(QStringLiteral("credits")).toInt(), 1) << c.step;

        // The device's queue holds no paid transaction any more.
        QFile queueFile(device.path() + QStringLiteral("/Library/StoreKit/queue.json"));
        if (queueFile.open(QIODevice::ReadOnly)) {
            const QJsonArray left =
                QJsonDocument::fromJson(queueFile.readAll()).object().value(QStringLiteral("transactions")).toArray();
            EXPECT_TRUE(left.isEmpty()) << c.step;
        }
    }
}

}  // namespace
