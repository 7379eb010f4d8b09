#pragma once
// Base fixture of tests against the service stand-in: one stand-in per test suite,
// started before its first test, and reset (recorded requests and every area's
// state forgotten) before each test. A fixture that sets up more calls
// ASSERT_NO_FATAL_FAILURE(StandInTest::SetUp()) first.

#include "tests/support/StandIn.h"
#include "tests/support/TestEnvironment.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class StandInTest : public Test {
protected:
    static void SetUpTestSuite()
    {
        s_standIn = std::make_unique<StandIn>();
        QString error;
        ASSERT_TRUE(s_standIn->start(&error)) << error.toStdString();
    }
    static void TearDownTestSuite() { s_standIn.reset(); }

    void SetUp() override
    {
        Test::SetUp();
        ASSERT_TRUE(s_standIn && s_standIn->isRunning());
        ASSERT_TRUE(s_standIn->reset());
    }

    static StandIn& standIn() { return *s_standIn; }

private:
    static inline std::unique_ptr<StandIn> s_standIn;
};

}  // namespace testsupport
