/*
 * Checks where the service addresses come from and which URLs count as the service's own. The
 * first tests change environment variables and read the getters again, expecting the variable's
 * value or, without one, the compiled-in constant. The last test sets two roots first, because the
 * URL check is expected to follow the roots in force at the time of the call.
 */
#include "service/KPConfig.h"
#include "tests/service/ServiceRootsFixture.h"

#include <QUrl>

namespace {

using KPConfigTest = testsupport::FakeServiceRoots;

TEST_F(KPConfigTest, EnvironmentIsReadAtEachCall)
{
    EXPECT_EQ(KPConfig::storeRoot(), QString::fromUtf8(kStore));
    EXPECT_EQ(KPConfig::catalogueRoot(), QString::fromUtf8(kCatalogue));
    EXPECT_EQ(KPConfig::pushRoot(), QString::fromUtf8(kPush));
    EXPECT_EQ(KPConfig::webHost(), QString::fromUtf8(kWeb));

    // The getter has already been called once with the old value, so a cached result would fail
    // the next check.
    qputenv("KP_STORE_ROOT", "https://127.0.0.1:4443/");
    EXPECT_EQ(KPConfig::storeRoot(), QStringLiteral("https://127.0.0.1:4443/"));
}

TEST_F(KPConfigTest, UnsetOrEmptyVariableGivesCompiledInValue)
{
    qunsetenv("KP_CATALOGUE_ROOT");
    EXPECT_EQ(KPConfig::catalogueRoot(), QString::fromUtf8(kpconfig::kCatalogueRoot));
    // A variable set to an empty string counts as unset, so it cannot blank out a root.
    qputenv("KP_PUSH_ROOT", "");
    EXPECT_EQ(KPConfig::pushRoot(), QString::fromUtf8(kpconfig::kPushRoot));
    qputenv("KP_IMAGE_HOST_DOMAIN", "img.test");
    EXPECT_EQ(KPConfig::imageHostDomain(), QStringLiteral("img.test"));
    qunsetenv("KP_IMAGE_HOST_DOMAIN");
    EXPECT_EQ(KPConfig::imageHostDomain(), QString::fromUtf8(kpconfig::kImageHostDomain));
}

// Reads the constants and not the getters, so variables in the environment have no influence here.
TEST_F(KPConfigTest, TheCompiledInRootsOfPersonalDataAreHttps)
{
    // The store carries the passport and token, the push registration the passport.
    for (const char* root : {kpconfig::kStoreRoot, kpconfig::kPushRoot})
        EXPECT_EQ(QUrl(QString::fromUtf8(root)).scheme(), QStringLiteral("https")) << root;
}

TEST_F(KPConfigTest, ServiceUrlsAreHttpsOnTheRootsHostsAndPorts)
{
    qputenv("KP_CATALOGUE_ROOT", "http://127.0.0.1:8080/v3/");
    qputenv("KP_PUSH_ROOT", "https://127.0.0.1:8443/v1/");
    struct Case {
        const char* url;
        bool service;
    };
    const Case cases[] = {
        {"https://store.test/qr/confirm?code=1&type=1", true},
        {"HTTPS://STORE.TEST/qr?type=1", true},
        {"https://store.test:443/qr?type=1", true},
        {"https://web.test/qr?type=1", true},
        {"https://127.0.0.1:8443/qr?type=1", true},
        {"http://store.test/qr?type=1", false},      // the right host in the clear
        {"http://web.test/qr?type=1", false},
        {"http://127.0.0.1:8080/qr?type=1", false},  // an HTTP root's own endpoint
        {"https://127.0.0.1:8444/qr?type=1", false},  // another port of the same host
        {"https://user:pw@store.test/qr?type=1", false},
        {"https://store.test:8443/qr?type=1", false},
        {"https://evil.test/qr?type=1", false},
        {"https://store.test.evil.test/qr?type=1", false},
        {"https://store.test@evil.test/qr?type=1", false},
        {"ftp://store.test/qr?type=1", false},
        {"store.test/qr?type=1", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KPConfig::isServiceUrl(QString::fromUtf8(c.url)), c.service) << c.url;
}

}  // namespace
