#pragma once
// Shared test set-up: a temporary root folder per test executable, a fresh services
// container per test, and helpers that spin the event loop.

#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace testsupport {

class ProcessEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

// Base fixture: each test starts with an empty root folder, a fresh services
// container, virtual time and instant animations.
class Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Simulates quitting and launching again over the same folders.
    static void relaunch();
};

// What is logged, from any thread, while it lives (kept out of the test's output).
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Every message so far, one a line.
    [[nodiscard]] QString text() const;

private:
    QtMessageHandler m_previous = nullptr;
};

// Processes events until pred holds or timeoutMs of real time has passed, times
// CINEMA_TEST_WAIT_SCALE when that is set (1 to 100).
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);
// Processes events for ms of real time.
void spin(int ms);

}  // namespace testsupport
