#include "platform/security/Keychain.h"
#include "service/KPUser.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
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

TEST_F(KPUserDeviceIdTest, EmptyOrUnreadableItemGivesANewStoredIdentifier)
{
    ASSERT_TRUE(platform::Keychain::setPassword(QString(), kService, kAccount));
    const QString fromEmpty = KPUser::shareInstance().deviceUUID();
    EXPECT_TRUE(isDeviceId(fromEmpty));
    EXPECT_EQ(platform::Keychain::password(kService, kAccount), fromEmpty);

    relaunch();
    QFile store(platform::Keychain::storePath());
    ASSERT_TRUE(store.open(QIODevice::WriteOnly | QIODevice::Truncate));
    store.write("not a keychain");
    store.close();
    const QString fromDamaged = KPUser::shareInstance().deviceUUID();
    EXPECT_TRUE(isDeviceId(fromDamaged));
    EXPECT_NE(fromDamaged, fromEmpty);
    relaunch();
    EXPECT_EQ(KPUser::shareInstance().deviceUUID(), fromDamaged);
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

}  // namespace
