/*
 * SetUp records the variables before overwriting them and TearDown writes them back, so a derived
 * fixture that overrides either must call this class's version too.
 */
#pragma once
// Points the service roots at fixed fake values for one test and puts the previous
// environment back afterwards.

#include "tests/support/TestEnvironment.h"

#include <QByteArray>

#include <array>
#include <optional>
#include <utility>

namespace testsupport {

class FakeServiceRoots : public Test {
protected:
    static constexpr const char* kStore = "https://store.test/api/";
    static constexpr const char* kCatalogue = "http://cat.test/v3/";
    static constexpr const char* kPush = "https://push.test/v1/";
    static constexpr const char* kWeb = "web.test";

    void SetUp() override
    {
        Test::SetUp();
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            // An optional keeps an unset variable apart from one set to an empty value; qgetenv
            // alone returns the same for both.
            m_saved[i] = qEnvironmentVariableIsSet(kVariables[i]) ? std::optional(qgetenv(kVariables[i]))
                                                                   : std::nullopt;
        }
        qputenv("KP_STORE_ROOT", kStore);
        qputenv("KP_CATALOGUE_ROOT", kCatalogue);
        qputenv("KP_PUSH_ROOT", kPush);
        qputenv("KP_WEB_HOST", kWeb);
    }

    void TearDown() override
    {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            if (m_saved[i])
                qputenv(kVariables[i], *m_saved[i]);
            else
                qunsetenv(kVariables[i]);
        }
        Test::TearDown();
    }

private:
    // The image host is saved and restored although SetUp gives it no value, so a test may change
    // it freely. The length must match that of m_saved, which is filled by index.
    static constexpr std::array<const char*, 5> kVariables = {"KP_STORE_ROOT", "KP_CATALOGUE_ROOT", "KP_PUSH_ROOT",
                                                              "KP_WEB_HOST", "KP_IMAGE_HOST_DOMAIN"};
    std::array<std::optional<QByteArray>, 5> m_saved;
};

}  // namespace testsupport
