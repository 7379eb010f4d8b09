#include "store/KPPurchaseManager_SandBox.h"
#include "service/KPError.h"
#include "service/KPUser.h"
#include "tests/service/SessionFixture.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <QSignalSpy>

namespace {

class KPPurchaseManager_SandBoxTest : public testsupport::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        KPUser::shareInstance().initializeUserInfo();
    }
    static KPPurchaseManager_SandBox& store() { return KPPurchaseManager_SandBox::shareInstance(); }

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
        testsupport::waitUntil([&] { return outcome.successes + outcome.failures.size() > 0; }, 8000);
        testsupport::spin(100);
        return outcome;
    }
};

TEST_F(KPPurchaseManager_SandBoxTest, RefreshFillsTheRightsInReplyOrderAndKeepsThePassport)
{
    control(QStringLiteral("sandbox"),
            QJsonObject{{QStringLiteral("passport"), QStringLiteral("store-1")},
                        {QStringLiteral("privileges"), rights({coins(30), vip(1893499200000, 12), coins(31)})}});
    QSignalSpy changed(&store(), &KPPurchaseManager_SandBox::privilegesChanged);
    EXPECT_TRUE(store().privileges_sandbox().isEmpty());

    const Outcome outcome = refresh(QStringLiteral("store-1"), true);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(outcome.failures.isEmpty());
    ASSERT_EQ(store().privileges_sandbox().size(), 3);
    EXPECT_EQ(store().privileges_sandbox().at(0).count, QStringLiteral("30"));
    EXPECT_EQ(store().privileges_sandbox().at(1).pid, QStringLiteral("3"));
    EXPECT_EQ(store().privileges_sandbox().at(2).count, QStringLiteral("31"));
    EXPECT_EQ(changed.count(), 1);
    const QJsonObject params = standIn()
                                   .lastRequest(QStringLiteral("/api/sandbox/user/privileges"))
                                   .value(QStringLiteral("params"))
                                   .toObject();
    EXPECT_EQ(params.value(QStringLiteral("passport")), QStringLiteral("store-1"));
    EXPECT_EQ(params.value(QStringLiteral("is_restore")), QStringLiteral("1"));

    // The passport became the session's and was saved.
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("store-1"));
    relaunch();
    KPUser::shareInstance().initializeUserInfo();
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("store-1"));
    // The rights themselves live in memory only.
    EXPECT_TRUE(store().privileges_sandbox().isEmpty());
}

TEST_F(KPPurchaseManager_SandBoxTest, EmptyPassportAsksWithNothingAndKeepsTheRecord)
{
    KPUser::shareInstance().userInfo()->passport_sandbox = QStringLiteral("kept");
    const Outcome outcome = refresh(QString(), false);
    EXPECT_EQ(outcome.successes, 1);
    const QJsonObject request = standIn().lastRequest(QStringLiteral("/api/sandbox/user/privileges"));
    EXPECT_EQ(request.value(QStringLiteral("params")).toObject().value(QStringLiteral("passport")), QStringLiteral(""));
    EXPECT_EQ(request.value(QStringLiteral("params")).toObject().value(QStringLiteral("is_restore")), QStringLiteral("0"));
    EXPECT_EQ(KPUser::shareInstance().userInfo()->passport_sandbox, QStringLiteral("kept"));
}

TEST_F(KPPurchaseManager_SandBoxTest, FailuresLeaveTheRightsAsTheyWere)
{
    control(QStringLiteral("sandbox"), QJsonObject{{QStringLiteral("passport"), QStringLiteral("s")},
                                                   {QStringLiteral("privileges"), rights({coins(1)})}});
    ASSERT_EQ(refresh(QStringLiteral("s"), false).successes, 1);

    fault(QStringLiteral("sandbox/user/privileges"), 201, QStringLiteral("沙盒账号无效"));
    Outcome outcome = refresh(QStringLiteral("s"), false);
    EXPECT_EQ(outcome.successes, 0);
    EXPECT_EQ(outcome.failures, QStringList{QStringLiteral("沙盒账号无效")});
    EXPECT_EQ(store().privileges_sandbox().size(), 1);

    const QByteArray saved = qgetenv("KP_STORE_ROOT");
    qputenv("KP_STORE_ROOT", QStringLiteral("https://127.0.0.1:%1/api/").arg(standIn().closingPort()).toUtf8());
    outcome = refresh(QStringLiteral("s"), false);
    qputenv("KP_STORE_ROOT", saved);
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_FALSE(outcome.failures.first().isEmpty());
    EXPECT_EQ(store().privileges_sandbox().size(), 1);

    // A reply of the wrong shape: no rights, no crash.
    fault(QStringLiteral("sandbox/user/privileges"), 200, QString(),
          QJsonObject{{QStringLiteral("privileges"), QStringLiteral("none")}});
    outcome = refresh(QStringLiteral("s"), false);
    EXPECT_EQ(outcome.successes, 1);
    EXPECT_TRUE(store().privileges_sandbox().isEmpty());
}

TEST_F(KPPurchaseManager_SandBoxTest, StorePassportKeychainItemAndFlags)
{
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassportAccount(), QStringLiteral("passport310"));
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral(""));
    ASSERT_TRUE(KPPurchaseManager_SandBox::setStorePassport(QStringLiteral("device-store")));
    EXPECT_EQ(platform::Keychain::password(QStringLiteral("com.varn.video.sandbox"), QStringLiteral("passport310")),
              QStringLiteral("device-store"));
    relaunch();
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral("device-store"));
    EXPECT_EQ(KPUser::storePassportFromKeychain(), QStringLiteral("device-store"));
    EXPECT_TRUE(KPPurchaseManager_SandBox::deleteStorePassport());
    EXPECT_EQ(KPPurchaseManager_SandBox::storePassport(), QStringLiteral(""));

    EXPECT_FALSE(KPPurchaseManager_SandBox::isRestored());
    EXPECT_FALSE(KPPurchaseManager_SandBox::isPurchased());
    KPPurchaseManager_SandBox::setIsRestored(true);
    KPPurchaseManager_SandBox::setIsPurchased(true);
    relaunch();
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("isRestored")));
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("ispurchased")));
    EXPECT_TRUE(KPPurchaseManager_SandBox::isRestored());
    EXPECT_TRUE(KPPurchaseManager_SandBox::isPurchased());
}

}  // namespace
