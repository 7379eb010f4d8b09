/*
 * Checks the shared push registrar's answers to a registration: the token that was set, or a
 * failure with a reason. The answers are signals that come after the call has returned, so spies
 * are attached before registering and the tests wait for their counts.
 */
#include "platform/push/PushRegistrar.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>

namespace {

using PushRegistrarTest = testsupport::Test;

TEST_F(PushRegistrarTest, RegistrationAnswersLaterWithTheTokenTheTestSet)
{
    auto& push = platform::PushRegistrar::shared();
    push.setDeviceToken(QByteArray::fromHex("0a1b2c3d4e5f6071"));
    QSignalSpy token(&push, &platform::PushRegistrar::didRegisterForRemoteNotifications);
    QSignalSpy failed(&push, &platform::PushRegistrar::didFailToRegisterForRemoteNotifications);

    push.registerForRemoteNotifications();
    push.registerUserNotificationSettings(platform::PushRegistrar::kTypeBadge | platform::PushRegistrar::kTypeSound
                                          | platform::PushRegistrar::kTypeAlert);
    EXPECT_EQ(token.count(), 0);  // never before the call returns
    ASSERT_TRUE(testsupport::waitUntil([&] { return token.count() == 1; }));
    EXPECT_EQ(token.at(0).at(0).toByteArray(), QByteArray::fromHex("0a1b2c3d4e5f6071"));
    EXPECT_EQ(failed.count(), 0);
    // Badge, sound and alert are separate flags that add up to 7.
    EXPECT_EQ(push.enabledTypes(), 7);
    // Registering the notification settings does not count as a further registration.
    EXPECT_EQ(push.registrationCount(), 1);
}

TEST_F(PushRegistrarTest, RegistrationWithoutATokenFails)
{
    auto& push = platform::PushRegistrar::shared();
    QSignalSpy failed(&push, &platform::PushRegistrar::didFailToRegisterForRemoteNotifications);
    // No token has been set in this test, so the registration has to fail, with a text that is not
    // empty.
    push.registerForRemoteNotificationTypes(7);
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 1; }));
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());

    // A reason set by the test replaces the default one in the next failure.
    push.setRegistrationError(QStringLiteral("denied"));
    push.registerForRemoteNotifications();
    ASSERT_TRUE(testsupport::waitUntil([&] { return failed.count() == 2; }));
    EXPECT_EQ(failed.at(1).at(0).toString(), QStringLiteral("denied"));
}

TEST_F(PushRegistrarTest, TokenDescriptionGroupsFourBytesBetweenAngleBrackets)
{
    // Nine bytes make two full groups and a last one of a single byte; no bytes leave the bare
    // brackets.
    EXPECT_EQ(platform::PushRegistrar::tokenDescription(QByteArray::fromHex("0a1b2c3d4e5f6071ff")),
              QStringLiteral("<0a1b2c3d 4e5f6071 ff>"));
    EXPECT_EQ(platform::PushRegistrar::tokenDescription(QByteArray()), QStringLiteral("<>"));
}

}  // namespace
