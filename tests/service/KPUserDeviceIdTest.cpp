#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"
#include "service/KPCacheManage.h"
#include "service/KPPreferences.h"
#include "service/KPUser.h"
#include "tests/support/ScriptedKeyring.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

using KPUserDeviceIdTest = testsupport::Test;

const QString kService = QStringLiteral("com.varn.video");
const QString kAccount = QStringLiteral("uuid");

bool isDeviceId(const QString& id)
{
    return QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch();
}

TEST_F(KPUserDeviceIdTest, FirstLaunchMakesStoresAndCachesOneIdentifier)
{
    ASSERT_TRUE(platform::Keychain::password(kService, kAccount).isNull());
    KPUser& user = KPUser::shareInstance();
    EXPECT_EQ(&user, &KPUser::shareInstance());

    const QString id = user.deviceUUID();
    EXPECT_TRUE(isDeviceId(id)) << id.toStdString();
    EXPECT_EQ(platform::Keychain::password(kService, kAccount), id);

    // Later calls answer the cached copy without looking at the keychain again.
    ASSERT_TRUE(platform::Keychain::setPassword(QStringLiteral("CHANGED"), kService, kAccount));
    EXPECT_EQ(user.deviceUUID(), id);
}

TEST_F(KPUserDeviceIdTest, LaterLaunchesReadTheStoredIdentifierUnchanged)
{
    const QString id = KPUser::shareInstance().deviceUUID();
    relaunch();
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
    relaunch();
    EXPECT_EQ(KPUser::shareInstance().keychainItemForUUID(), id);

    // An identifier put there by an earlier version is taken as it is.
    relaunch();
    ASSERT_TRUE(platform::Keychain::setPassword(QStringLiteral("0123456789abcdef0123456789ABCDEF"), kService, kAccount));
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), QStringLiteral("0123456789abcdef0123456789ABCDEF"));
}

void damageKeychain()
{
    QFile store(platform::Keychain::storePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("not a keychain");
}

void forgetCopy()
{
    platform::UserDefaults::standard().removeObject(KPPreferences::kDeviceUUIDCopy.key());
}

TEST_F(KPUserDeviceIdTest, EmptyOrUnreadableItemGivesTheCopyOrANewStoredIdentifier)
{
    ASSERT_TRUE(platform::Keychain::setPassword(QString(), kService, kAccount));
    const QString fromEmpty = KPUser::shareInstance().deviceUUID();
    EXPECT_TRUE(isDeviceId(fromEmpty));
    EXPECT_EQ(platform::Keychain::password(kService, kAccount), fromEmpty);

    // The copy in the user defaults outlives a damaged keychain, and is stored again.
    relaunch();
    ASSERT_NO_FATAL_FAILURE(damageKeychain());
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), fromEmpty);
    relaunch();
    EXPECT_EQ(platform::Keychain::password(kService, kAccount), fromEmpty);

    // Without both a new one is made; so it is where the copy is no identifier at all.
    for (const char* what : {"no copy", "a copy that is no identifier"}) {
        SCOPED_TRACE(what);
        relaunch();
        ASSERT_NO_FATAL_FAILURE(damageKeychain());
        forgetCopy();
        if (QByteArray(what) != "no copy")
            platform::UserDefaults::standard().setValue(KPPreferences::kDeviceUUIDCopy.key(),
                                                        QStringLiteral("../../x\nuid: 1"));
        const QString fromDamaged = KPUser::shareInstance().deviceUUID();
        EXPECT_TRUE(isDeviceId(fromDamaged));
        EXPECT_NE(fromDamaged, fromEmpty);
        relaunch();
        EXPECT_EQ(KPUser::shareInstance().deviceUUID(), fromDamaged);
    }
}

TEST_F(KPUserDeviceIdTest, UnwritableKeychainStillAnswersOneIdentifierPerProcess)
{
    // A folder where the store file should be makes every write fail.
    QFile::remove(platform::Keychain::storePath());
    ASSERT_TRUE(QDir().mkpath(platform::Keychain::storePath()));
    KPUser& user = KPUser::shareInstance();
    const QString id = user.deviceUUID();
    EXPECT_TRUE(isDeviceId(id));
    EXPECT_EQ(user.deviceUUID(), id);
    EXPECT_TRUE(platform::Keychain::password(kService, kAccount).isNull());
    ASSERT_TRUE(QDir(platform::Keychain::storePath()).removeRecursively());
}

// --- with a desktop keyring that comes and goes

class KPUserDeviceIdKeyringTest : public testsupport::Test {
protected:
    void TearDown() override
    {
        platform::exchangeKeyringEngineForTesting(nullptr);
        testsupport::Test::TearDown();
    }
    // A new launch that finds this keyring (null: none, the sealed file keeps the items).
    static void launchWith(const platform::KeyringEngine* keyring)
    {
        relaunch();
        platform::exchangeKeyringEngineForTesting(keyring);
    }
    // What the device keeps under its identifier: the search history, for one.
    static void keepHistory()
    {
        QFile file(KPCacheManage::shareInstance().searchHistoryPath() + QStringLiteral("/searchRecord.plist"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    static bool historyThere()
    {
        return QFileInfo::exists(KPCacheManage::shareInstance().searchHistoryPath()
                                 + QStringLiteral("/searchRecord.plist"));
    }

    testsupport::ScriptedKeyring m_keyring;
};

TEST_F(KPUserDeviceIdKeyringTest, AStartWithoutTheKeyringKeepsTheIdentifierTheDeviceHad)
{
    launchWith(&m_keyring);
    const QString id = KPUser::shareInstance().deviceUUID();
    ASSERT_EQ(m_keyring.value(kService, kAccount), id.toUtf8());
    ASSERT_NO_FATAL_FAILURE(keepHistory());

    // Without the keyring: the same identifier, the same history.
    launchWith(nullptr);
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
    EXPECT_TRUE(historyThere());

    // Not even the copy: the identifier made meanwhile serves this launch only.
    launchWith(nullptr);
    QFile::remove(platform::Keychain::storePath());
    forgetCopy();
    const QString meanwhile = KPUser::shareInstance().deviceUUID();
    EXPECT_TRUE(isDeviceId(meanwhile));
    EXPECT_NE(meanwhile, id);

    launchWith(&m_keyring);
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
    EXPECT_EQ(m_keyring.value(kService, kAccount), id.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(platform::Keychain::storePath()));
    EXPECT_TRUE(historyThere());
    launchWith(nullptr);
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
}

TEST_F(KPUserDeviceIdKeyringTest, AFirstStartWithoutAKeyringKeepsItsIdentifierOnceOneAnswers)
{
    launchWith(nullptr);
    const QString id = KPUser::shareInstance().deviceUUID();
    ASSERT_NO_FATAL_FAILURE(keepHistory());

    launchWith(&m_keyring);
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
    EXPECT_EQ(m_keyring.value(kService, kAccount), id.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(platform::Keychain::storePath()));
    EXPECT_TRUE(historyThere());

    launchWith(&m_keyring);
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
    launchWith(nullptr);
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), id);
}

}  // namespace
