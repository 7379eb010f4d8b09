/*
 * Runs the sandbox purchase manager against scripted service replies, and checks both what it
 * sends and what it keeps. The first group refreshes the rights for a passport, then follows that
 * passport through the user record, the keychain and a relaunch. The second group runs in the
 * review stage with the transaction observer and network monitoring started, and covers buying,
 * exchanging, binding, restoring and clearing for a device passport. Calls answer through
 * callbacks, so a test scripts the reply first, sends, waits for an answer and then looks at the
 * singletons. Those singletons are shared state, and relaunch() separates what was saved from what
 * was only in memory.
 */
#include "purchase/KPPurchaseManager_SandBox.h"
#include "purchase/KPRights.h"
#include "service/KPError.h"
#include "service/KPUser.h"
#include "tests/service/SessionFixture.h"
#include "tests/store/StoreFixture.h"

#include "platform/net/ReachabilityManager.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <QSignalSpy>

namespace {

// Works on the store singleton alone, with no screen and no buyer signed in by the tests
// themselves.
class KPPurchaseManager_SandBoxTest : public testsupport::SessionFixture {
protected:
    // The user record is loaded after the session fixture is ready, because the tests read and
    // write userInfo() straight away.
    void SetUp() override
    {
        SessionFixture::SetUp();
        KPUser::shareInstance().initializeUserInfo();
    }
    static KPPurchaseManager_SandBox& store() { return KPPurchaseManager_SandBox::shareInstance(); }

    // Counts answers instead of holding a flag, so a request that answers twice, or both succeeds
    // and fails, shows up in the numbers.
    struct Outcome {
        int successes = 0;
        QStringList failures;
    };
    // Runs a refresh and waits for its answer.
    static Outcome refresh(const QString& passport, bool isRestore)
    {
        Outcome outcome;
        store().refreshPrivileges_SandBoxPassport(
            passport, [&] { ++outcome.successes; }, [&](const QString& message) { outcome.failures << message; },
            isRestore);
        // The wait ends at the first answer of either kind. If none comes within the limit, the
        // outcome stays at zero successes and no failures, and the caller's expectations fail.
        testsupport::waitUntil([&] { return outcome.successes + outcome.failures.size() > 0; }, 8000);
        // Keeps the event loop turning a little longer so that a second, unwanted callback would
        // still be counted before the outcome is returned.
        testsupport::spin(100);
        return outcome;
    }
};

TEST_F(KPPurchaseManager_SandBoxTest, RefreshFillsTheRightsInReplyOrderAndKeepsThePassport)
{
    // The membership stands between two coin entries on purpose: a list sorted or grouped by kind
    // would put it elsewhere, and the checks by index below would fail.
    control(QStringLiteral("sandbox"),
            QJsonObject{{QStringLiteral("passport"), QStringLiteral("store-1")},
                        {QStringLiteral("privileges"), rights({coins(30), vip(1893499200000, 12), coins(31)})}});
    // The spy has to exist before the refresh, since it records only signals emitted after it is
    // connected.
    QSignalSpy changed(&store(), &KPPurchaseManager_SandBox::privilegesChanged);
    EXPECT_TRUE(store().privileges_sandbox().isEmpty());

    const Outcome outcome = refresh(QStringLiteral("store-1"), true);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    // Fatal on purpose: the indexed reads that follow would run past the end of a shorter list.
    ASSERT_EQ(store().privileges_sandbox().size(), 3);
    EXPECT_EQ(store().privileges_sandbox().at(0).count, QStringLiteral("30"));
    EXPECT_EQ(store().privileges_sandbox().at(1).pid, QStringLiteral("3"));
    EXPECT_EQ(store().privileges_sandbox().at(2).count, QStringLiteral("31"));
    // Three rights arrive in one reply, yet the list announces itself once, not once for each
    // right.
    EXPECT_EQ(changed.count(), 1);
    const QJsonObject params = standIn()
                                   .lastRequest(QStringLiteral("/api/sandbox/user/privileges"))
                                   .value(QStringLiteral("params"))
                                   .toObject();
    EXPECT_EQ(params.value(QStringLiteral("passport")), QStringLiteral("store-1"));
    // The restore flag travels as text: true is sent as "1" here, and the next test sees false
    // sent as "0".
    EXPECT_EQ(params.value(QStringLiteral("is_restore")), QStringLiteral("1"));

    // The passport became the session's and was saved.
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("store-1"));
    // The relaunch drops the state in memory, so the passport read after initializeUserInfo() can
    // only come from what the refresh saved.
    relaunch();
    KPUser::shareInstance().initializeUserInfo();
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("store-1"));
    // The rights themselves live in memory only.
    EXPECT_TRUE(store().privileges_sandbox().isEmpty());
}

// An empty passport is still a valid request. It must succeed without overwriting the passport
// already in the record.
TEST_F(KPPurchaseManager_SandBoxTest, EmptyPassportAsksWithNothingAndKeepsTheRecord)
{
    KPUser::shareInstance().userInfo()->passport_sandbox = QStringLiteral("kept");
    const Outcome outcome = refresh(QString(), false);
    EXPECT_EQ(outcome.successes, 1);
    const QJsonObject request = standIn().lastRequest(QStringLiteral("/api/sandbox/user/privileges"));
    // A key left out of the request would read as undefined, which is not equal to an empty
    // string, so this also proves that the passport key is sent.
    EXPECT_EQ(request.value(QStringLiteral("params")).toObject().value(QStringLiteral("passport")), QStringLiteral(""));
    EXPECT_EQ(request.value(QStringLiteral("params")).toObject().value(QStringLiteral("is_restore")), QStringLiteral("0"));
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("kept"));
}

// Goes through three bad answers in turn: a refusal by the service, a connection that fails, and a
// reply with the wrong type. The first two keep the old rights; the third counts as a success and
// empties them.
TEST_F(KPPurchaseManager_SandBoxTest, FailuresLeaveTheRightsAsTheyWere)
{
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("s")},
                                                   {QStringLiteral("privileges"), rights({coins(1)})}});
    // Puts one right in the list as the baseline. Without it, "left as it was" could not be told
    // from "emptied".
    ASSERT_EQ(refresh(QStringLiteral("s"), false).successes, 1);

    fault(QStringLiteral("sandbox/user/privileges"), 201, QStringLiteral("沙盒账号无效"));
    Outcome outcome = refresh(QStringLiteral("s"), false);
    EXPECT_EQ(outcome.successes, 0);
    // The service's own message must reach the failure callback unchanged, and exactly once.
    EXPECT_EQ(outcome.failures, QStringList{QStringLiteral("沙盒账号无效")});
    EXPECT_EQ(store().privileges_sandbox().size(), 1);

    // The root address is swapped for one refresh only and put back before the next ASSERT,
    // because a failing ASSERT leaves the test at once and the changed variable would stay set for
    // the rest of the process.
    const QByteArray saved = qgetenv("KP_STORE_ROOT");
    qputenv("KP_STORE_ROOT", QStringLiteral("https://127.0.0.1:%1/api/").arg(standIn().closingPort()).toUtf8());
    outcome = refresh(QStringLiteral("s"), false);
    qputenv("KP_STORE_ROOT", saved);
    ASSERT_EQ(outcome.failures.size(), 1);
    // The wording of a connection error is not fixed, so the test asks only that there is some
    // text to show.
    EXPECT_FALSE(outcome.failures.first().isEmpty());
    EXPECT_EQ(store().privileges_sandbox().size(), 1);

    // A reply of the wrong shape: no rights, no crash.
    fault(QStringLiteral("sandbox/user/privileges"), 200, QString(),
          QJsonObject{{QStringLiteral("privileges"), QStringLiteral("none")}});
    // "privileges" is a string here where a list is expected. The reply itself is a good one, so
    // success is called and the one right held until now is replaced by none.
    outcome = refresh(QStringLiteral("s"), false);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(store().privileges_sandbox().isEmpty());
}

TEST_F(KPPurchaseManager_SandBoxTest, StorePassportKeychainItemAndFlags)
{
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassportAccount(), QStringLiteral("passport310"));
    // A missing keychain item reads as an empty string, so callers need no separate check for
    // absence.
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral(""));
    ASSERT_TRUE(KPPurchaseManager_SandBox::setStorePassport(QStringLiteral("device-store")));
    // Reads the item through the keychain directly, which pins the service and account names.
    // Changing either would make passports stored earlier unreachable.
    EXPECT_EQ(platform::Keychain::password(QStringLiteral("com.varn.video.sandbox"), QStringLiteral("passport310")),
              QStringLiteral("device-store"));
    relaunch();
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral("device-store"));
    // KPRights reads the same item by its own method, so the two classes must agree on where it
    // lives.
    EXPECT_EQ(KPRights::storePassportFromKeychain(), QStringLiteral("device-store"));
    EXPECT_TRUE(KPPurchaseManager_SandBox::deleteStorePassport());
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral(""));

    EXPECT_FALSE(KPPurchaseManager_SandBox::isRestored());
    EXPECT_FALSE(KPPurchaseManager_SandBox::isPurchased());
    // Both flags start false and are set before the relaunch, so the values read afterwards must
    // have been stored.
    KPPurchaseManager_SandBox::setIsRestored(true);
    KPPurchaseManager_SandBox::setIsPurchased(true);
    relaunch();
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("isRestored")));
    // The two keys differ in style: this one is all lower case, while "isRestored" has a capital.
    // Keys are matched exactly, so tidying the spelling would lose the saved flag.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("ispurchased")));
    EXPECT_TRUE(KPPurchaseManager_SandBox::isRestored());
    EXPECT_TRUE(KPPurchaseManager_SandBox::isPurchased());
}

}  // namespace

namespace {

// Purchases in the review stage go to the sandbox endpoints and are tied to a device passport
// instead of a signed-in account.
class ReviewStageStoreTest : public storetest::StoreFixture {
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp() returns only from that function; the macro makes
        // this one stop as well instead of going on with a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(StoreFixture::SetUp());
        KPUser::shareInstance().setIsReviewStage(true);
        // The observer and the monitor are both started here because the first test depends on
        // them: one follows the payment, the other triggers the second sending of the receipt.
        KPPurchaseManager::shareInstance().startTransactionObserver();
        platform::ReachabilityManager::sharedManager().startMonitoring();
    }
    static KPPurchaseManager_SandBox& sandbox() { return KPPurchaseManager_SandBox::shareInstance(); }
    // Binds with no screen and waits for one answer. On a timeout the outcome is empty, so a check
    // for one success or for a given message fails.
    static storetest::Outcome bind()
    {
        storetest::Outcome outcome;
        sandbox().requestBindPassport_SandBox(
            nullptr, [&] { ++outcome.successes; }, [&](const QString& m) { outcome.failures << m; });
        testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000);
        return outcome;
    }
};

TEST_F(ReviewStageStoreTest, PackageBoughtForTheDeviceIsKeptUntilCredited)
{
    storetest::Screen* vc = screen();
    // The failure is set before buying, so the payment goes through but handing in its receipt
    // does not.
    fault(QStringLiteral("sandbox/order/receipt"), 500, QStringLiteral("系统错误"));
    KPPrePayRequestModel model;
    model.pay_method = QStringLiteral("ios_iap");
    model.commodity_id = QStringLiteral("301");
    // No device passport exists yet; the purchase must work without one and receive it later, when
    // the receipt is credited.
    model.passport = QStringLiteral("");
    storetest::Outcome outcome;
    sandbox().requestVIPPurchase_SandBox(vc, model, [&] { ++outcome.successes; },
                                         [&](const QString& m) { outcome.failures << m; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000));
    EXPECT_EQ(outcome.failures, QStringList{QStringLiteral("系统错误")});
    const QJsonObject prepay =
        standIn().lastRequest(QStringLiteral("/api/sandbox/order/prepay")).value(QStringLiteral("params")).toObject();
    // A purchase for the device carries no account token, so the key must be absent, not merely
    // empty.
    EXPECT_FALSE(prepay.contains(QStringLiteral("auth_token")));
    ASSERT_EQ(receipts().archivedOrders().size(), 1);
    // The archived order remembers that it belongs to the sandbox, which the later sending needs
    // to know since the original call is over by then.
    EXPECT_TRUE(receipts().archived(receipts().archivedOrders().first())->sandbox);
    EXPECT_FALSE(KPPurchaseManager_SandBox::isPurchased());

    // Sent again once the network is back: credited to a new device passport.
    platform::ReachabilityManager::sharedManager().setStatus(platform::ReachabilityManager::ReachableViaWWAN);
    // Reporting a reachable network starts the second sending. The purchased flag was false after
    // the failure and turns true only once the receipt is accepted.
    ASSERT_TRUE(testsupport::waitUntil([] { return KPPurchaseManager_SandBox::isPurchased(); }, 8000));
    ASSERT_TRUE(waitIdle());
    // The archive and the payment queue are let go only after crediting. Dropping them at the
    // earlier failure would lose a package already paid for.
    EXPECT_TRUE(receipts().archivedOrders().isEmpty());
    EXPECT_TRUE(queueIsEmpty());
    const QString device = KPUser::shareInstance().userInfo()->passport_sandbox;
    EXPECT_TRUE(device.startsWith(QStringLiteral("sandbox-")));
    // The membership arrives separately from the purchased flag, so it gets its own wait.
    ASSERT_TRUE(testsupport::waitUntil([] { return KPRights::isVIP(); }, 8000));
}

TEST_F(ReviewStageStoreTest, FilmsAndExchangeForTheDevicePassport)
{
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("sandbox-7")},
                                                  {QStringLiteral("privileges"), rights({coins(80)})}});
    // The optional tells "no reply yet" from a reply with empty fields. The failure callback is
    // left empty, so a failure shows as a timeout at the ASSERT.
    std::optional<KPVideoCommoditiesReturnModel> offers;
    sandbox().requestViedoCommodities_SandBox(
        nullptr, KPVideoCommoditiesReqModel{QStringLiteral("sandbox-7"), QString(), QStringLiteral("1005"), QStringLiteral("1")},
        [&](const KPVideoCommoditiesReturnModel& model) { offers = model; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return offers.has_value(); }, 8000));
    EXPECT_EQ(offers->PurchaseTypeForModel(), 1);
    EXPECT_FALSE(standIn().lastRequest(QStringLiteral("/api/film/sandbox/commodities"))
                     .value(QStringLiteral("params")).toObject().contains(QStringLiteral("auth_token")));

    storetest::Screen* vc = screen();
    KPPrePayRequestModel model;
    model.pay_method = QStringLiteral("f_coin");
    model.commodity_id = QStringLiteral("101005");
    model.passport = QStringLiteral("sandbox-7");
    storetest::Outcome outcome;
    sandbox().requestMoviePurchase_SandBox(vc, model, [&] { ++outcome.successes; },
                                           [&](const QString& m) { outcome.failures << m; });
    // Checked right after the call, with no waiting between: the screen must be locked before the
    // request returns, so that a second tap cannot start another purchase.
    EXPECT_EQ(vc->lockText(), QStringLiteral("正在购买..."));
    ASSERT_TRUE(testsupport::waitUntil([&] { return outcome.calls() > 0; }, 8000));
    EXPECT_EQ(outcome.successes, 1);
    // The lock must already be gone when the result has been delivered.
    EXPECT_FALSE(vc->isLocked());

    std::optional<KPPurchasedReturnModel> bought;
    sandbox().requestPurchasedList_SandBox(
        nullptr, KPPurchasedReqModel{QStringLiteral("sandbox-7"), QString(), QStringLiteral("20"), QStringLiteral("0")},
        [&](const KPPurchasedReturnModel& model) { bought = model; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return bought.has_value(); }, 8000));
    // The exchange of commodity 101005 is confirmed from the service's side: the bought list for
    // the same passport now holds one film, 1005.
    ASSERT_EQ(bought->contentArray.size(), 1);
    EXPECT_EQ(bought->contentArray.first().aid, 1005);
}

TEST_F(ReviewStageStoreTest, BindingRestoreAndClearing)
{
    // Neither the record nor the keychain knows a device passport: an empty one is sent.
    ASSERT_NO_FATAL_FAILURE(signInBuyer());
    // Empties the record's passport so that binding has to look in the keychain, which is empty
    // too at this point.
    KPUser::shareInstance().userInfo()->passport_sandbox = QString();
    EXPECT_EQ(bind().failures, QStringList{QStringLiteral("绑定失败")});
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/sandbox/user/binding"))
                  .value(QStringLiteral("params")).toObject().value(QStringLiteral("sandbox_passport")),
              QStringLiteral(""));

    // The keychain's passport is bound, then forgotten; its membership joins the account.
    ASSERT_TRUE(KPPurchaseManager_SandBox::setStorePassport(QStringLiteral("sandbox-9")));
    // Gives sandbox-9 a membership at the service before binding, so the passport being bound has
    // something to hand over.
    storeControl("POST", QStringLiteral("member"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("sandbox-9")},
                                                               {QStringLiteral("expire_in"), 30},
                                                               {QStringLiteral("sandbox"), true}});
    EXPECT_EQ(bind().successes, 1);
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral(""));

    // A restore without override: a named passport without membership changes nothing.
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("sandbox-5")},
                                                  {QStringLiteral("privileges"), rights({coins(2)})}});
    // The list comes back through the callback, and the optional shows that it arrived even if it
    // were empty.
    std::optional<QList<KPPrivileges>> received;
    sandbox().restorePurchaseWithPassportWithoutOverrideLocal(
        QStringLiteral("sandbox-5"), [&](const QList<KPPrivileges>& list) { received = list; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return received.has_value(); }, 8000));
    EXPECT_EQ(received->size(), 1);
    // The restored passport was sandbox-5, yet the record's passport stays empty: this variant
    // hands the rights over without adopting their passport.
    EXPECT_TRUE(KPUser::shareInstance().userInfo()->passport_sandbox.isEmpty());

    // A restore into the list keeps the membership held when the reply has none.
    sandbox().setPrivileges_sandbox({KPPrivileges(vip(4102444800000, 30))});
    // The scripted reply for sandbox-5 still holds two coins and no membership. A plain
    // replacement of the list would therefore end the membership set just above, and isVIP() would
    // turn false.
    int restored = 0;
    sandbox().restorePurchaseWithPassport(QStringLiteral("sandbox-5"), [&] { ++restored; }, {});
    ASSERT_TRUE(testsupport::waitUntil([&] { return restored > 0; }, 8000));
    EXPECT_TRUE(KPRights::isVIP());

    // Clearing forgets the passport on disk too.
    KPUser::shareInstance().userInfo()->passport_sandbox = QStringLiteral("sandbox-5");
    // Saves first, so that there is a passport on disk to forget. Otherwise the check after the
    // relaunch would pass even if clearing touched only memory.
    KPUser::shareInstance().saveUserInfo();
    sandbox().clearPrivileges();
    EXPECT_TRUE(sandbox().privileges_sandbox().isEmpty());
    relaunch();
    KPUser::shareInstance().initializeUserInfo();
    EXPECT_TRUE(KPUser::shareInstance().userInfo()->passport_sandbox.isEmpty());
}

}  // namespace
