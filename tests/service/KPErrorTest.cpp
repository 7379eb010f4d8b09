/*
 * Checks how errors from elsewhere become the application's own small set of codes and messages. A
 * KPError built from a platform error maps the source code through a table; one built from a code
 * and a message keeps both. errorWithError and errorWithCode turn the result back into a platform
 * error, and the later tests feed such errors in again to see that the mapping stays stable.
 */
#include "service/KPError.h"

#include "platform/foundation/Bundle.h"
#include "tests/support/TestEnvironment.h"

namespace {

using KPErrorTest = testsupport::Test;

QString text(const char* key)
{
    return platform::Bundle::localizedString(QString::fromLatin1(key));
}

TEST_F(KPErrorTest, EveryMessageKeyHasAText)
{
    for (const char* key : {"network_connet_error", "request_url_bad", "network_connect_timeout",
                            "request_url_not_exit", "operation_could_not_complete", "sv_responds_no_data"}) {
        SCOPED_TRACE(key);
        // A text equal to its key counts as missing, since the user would then be shown the bare
        // key.
        EXPECT_NE(text(key), QString::fromLatin1(key));
        EXPECT_FALSE(text(key).isEmpty());
    }
}

TEST_F(KPErrorTest, SourceCodesMapToSevenCodesWithTheirMessages)
{
    struct Case {
        int source;
        int code;
        const char* key;
    };
    // Source codes with no entry of their own, such as 12345 or -1016, fall back to 0 and the
    // network message. Small numbers are not passed through either: 5 becomes 1, and 2 and 3
    // become 0.
    const Case cases[] = {
        {-1009, 0, "network_connet_error"},  {-1001, 2, "network_connect_timeout"},
        {-1002, 4, "request_url_not_exit"},  {-1011, 4, "request_url_not_exit"},
        {1, 0, "network_connet_error"},      {2, 0, "network_connet_error"},
        {5, 1, "request_url_bad"},           {6, 6, "sv_responds_no_data"},
        {404, 5, "operation_could_not_complete"}, {504, 5, "operation_could_not_complete"},
        {-999, 0, "network_connet_error"},   {-1016, 0, "network_connet_error"},
        {3840, 0, "network_connet_error"},   {-1004, 0, "network_connet_error"},
        {3, 0, "network_connet_error"},      {0, 0, "network_connet_error"},
        {12345, 0, "network_connet_error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        // The domain is not looked at.
        for (const char* domain : {"platform.url", "platform.json", "elsewhere"}) {
            const KPError error(platform::Error(QString::fromLatin1(domain), c.source));
            EXPECT_EQ(error.errorCode(), c.code);
            EXPECT_EQ(error.errorMsg(), text(c.key));
        }
    }
}

TEST_F(KPErrorTest, CodeToMsgPrefersTheGivenMessage)
{
    EXPECT_TRUE(KPError::codeToMsg(3, QString()).isNull());
    // An empty message is treated like a missing one and comes back as null, not as an empty
    // string.
    EXPECT_TRUE(KPError::codeToMsg(3, QStringLiteral("")).isNull());
    EXPECT_EQ(KPError::codeToMsg(3, QStringLiteral("abc")), QStringLiteral("abc"));
    EXPECT_EQ(KPError::codeToMsg(0, QString()), text("network_connet_error"));
    EXPECT_EQ(KPError::codeToMsg(0, QStringLiteral("服务繁忙")), QStringLiteral("服务繁忙"));
    // Only code 0 has a default text here. Other codes without a message stay without one, even 5,
    // which does get a text when it comes out of the mapping.
    EXPECT_TRUE(KPError::codeToMsg(5, QString()).isNull());

    const KPError made(3, QStringLiteral("abc"));
    EXPECT_EQ(made.errorCode(), 3);
    EXPECT_EQ(made.errorMsg(), QStringLiteral("abc"));
    EXPECT_TRUE(KPError(4, QString()).errorMsg().isNull());
}

TEST_F(KPErrorTest, ErrorsHandedOnAreInTheSystemsDomain)
{
    const platform::Error timeout = KPError::errorWithError(platform::Error(QStringLiteral("platform.url"), -1001));
    EXPECT_EQ(timeout.domain(), QStringLiteral("VarnMovieErrorDomain"));
    EXPECT_EQ(timeout.code(), 2);
    EXPECT_EQ(timeout.localizedDescription(), text("network_connect_timeout"));

    // Unlike errorWithError, this keeps the code as given: 1002 is not sent through the table.
    const platform::Error status = KPError::errorWithCode(1002, QStringLiteral("密码错误"));
    EXPECT_EQ(status.domain(), QStringLiteral("VarnMovieErrorDomain"));
    EXPECT_EQ(status.code(), 1002);
    EXPECT_EQ(status.localizedDescription(), QStringLiteral("密码错误"));

    // No message: no description of its own, the generic one applies.
    const platform::Error bare = KPError::errorWithCode(3, QString());
    EXPECT_FALSE(bare.hasOwnDescription());
    EXPECT_FALSE(bare.localizedDescription().isEmpty());
    EXPECT_EQ(KPError::errorWithCode(0, QString()).localizedDescription(), text("network_connet_error"));
}

TEST_F(KPErrorTest, AnErrorMappedOnceKeepsItsCodeWhenMappedAgain)
{
    // A screen turns an error it was handed into its status view's code again.
    struct Case {
        int source;
        int code;
    };
    // A second pass through the plain table would change these: 404 gives 5, and 5 as a source
    // gives 1; -1001 gives 2, and 2 as a source gives 0. An error that has been mapped must
    // therefore be recognised and left alone.
    for (const Case c : {Case{-1001, 2}, Case{404, 5}, Case{5, 1}, Case{6, 6}, Case{-1011, 4}, Case{-1009, 0}}) {
        SCOPED_TRACE(c.source);
        const platform::Error once = KPError::errorWithError(platform::Error(QStringLiteral("platform.url"), c.source));
        const KPError twice(once);
        EXPECT_EQ(twice.errorCode(), c.code);
        EXPECT_EQ(twice.errorMsg(), once.localizedDescription());
        EXPECT_EQ(KPError(KPError::errorWithError(once)).errorCode(), c.code);
    }
    // A service status carried by errorWithCode still goes through the table.
    EXPECT_EQ(KPError(KPError::errorWithCode(5, QStringLiteral("x"))).errorCode(), 1);
    EXPECT_EQ(KPError(KPError::errorWithCode(404, QStringLiteral("x"))).errorCode(), 5);
    // This error has the same domain and code as a mapped timeout, yet it gives 0 where the
    // timeout keeps 2. Domain and code alone therefore do not mark an error as already mapped.
    EXPECT_EQ(KPError(KPError::errorWithCode(2, QString())).errorCode(), 0);
}

}  // namespace
