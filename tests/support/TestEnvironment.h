#pragma once
// Shared test set-up: a temporary root folder per test executable, a fresh services
// container per test, a desktop of the run's own (its Pictures folder, its programs for
// tel and web addresses), and helpers that spin the event loop.

#include "platform/ui/DesktopHandlers.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace testsupport {

class ProcessEnvironment final : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

// Base fixture: each test starts with an empty root folder, a fresh services
// container, virtual time and instant animations. The camera sees pictures the test
// feeds (nothing until it does), never a device: a test of the desktop's camera turns
// to it (FakeCameraDesktop, or camera::FrameSource::stopFeeding()).
class Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Simulates quitting and launching again over the same folders.
    static void relaunch();
};

// The desktop's Pictures folder as the tests' desktop names it (XDG_PICTURES_DIR of a
// user-dirs.dirs of the run's own): absent at each test's start, so the client's own
// folder serves; a test that wants the desktop to have one makes it.
[[nodiscard]] QString picturesFolder();

// The programs of the desktop while it lives: the run's own applications folder and
// mime associations (the machine's applications are hidden for the whole run), emptied
// as it starts; with a dialler, a program that says it opens tel addresses, with a
// browser one for http and https addresses. As it ends the desktop is as every test
// starts with it: a browser, no dialler. Those programs record the address they are
// started on (handedToDesktop). Every change is made as the desktop's installers make it
// (an application's entry and the folder's mimeinfo.cache) and waited for until the
// desktop's library has read it.
class DesktopPrograms final {
public:
    explicit DesktopPrograms(bool dialer, bool browser = true);
    ~DesktopPrograms();
    DesktopPrograms(const DesktopPrograms&) = delete;
    DesktopPrograms& operator=(const DesktopPrograms&) = delete;

    // Installs an application's desktop entry at path under the applications folder
    // ("vendor/phone.desktop" has the id "vendor-phone.desktop").
    void install(const QString& path, const QByteArray& entry);
    // The user's mime associations (mimeapps.list) become text.
    void setAssociations(const QByteArray& text);

private:
    static void installBrowser();
    // Writes the folder's cache and the associations, and waits for the library.
    void settle();

    QByteArray m_associations;
};

// The addresses (tel, http, https) the desktop's programs were started on in this test,
// in order, each waited for until it has come from the program that took it. The
// client's own records (PhoneDialer, SystemBrowser) say what it handed over; this is
// what reached the programs.
[[nodiscard]] QList<QUrl> handedToDesktop();
// The program those entries start ("Exec=PROGRAM %u"), for entries a test writes itself.
[[nodiscard]] QString recordingProgram();

// Handlers of a desktop that names a program for every kind of address and cannot start
// it, why being the reason it gives; put in with platform::exchangeDesktopHandlersForTesting.
class UnstartablePrograms final : public platform::DesktopHandlers {
public:
    explicit UnstartablePrograms(std::string why) : m_why(std::move(why)) {}
    bool hasProgramFor(const char* /*scheme*/) const override { return true; }
    bool open(const char* /*address*/, std::string& error) const override
    {
        error = m_why;
        return false;
    }

private:
    std::string m_why;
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
