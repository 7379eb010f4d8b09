// The real client as a process. In a real X window (Xvfb) it starts against the stand-in, shows the
// launch picture and then the home page, saves a screenshot of its window and quits; the
// signals of an ordinary stop end it in order.

#include "tests/support/StandInTest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

namespace {

using XWindowTest = testsupport::StandInTest;

TEST_F(XWindowTest, TheClientShowsTheHomePageInAnXWindow)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";

    QTemporaryDir home;
    const QString shot = home.filePath(QStringLiteral("window.png"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1024x24"), client,
                         QStringLiteral("--screenshot"), shot});
    ASSERT_TRUE(process.waitForStarted(10000));
    const bool ended = process.waitForFinished(90000);
    const QByteArray output = process.readAll();
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << output.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << output.toStdString();

    // The window is the phone's screen scaled to fit the 1024-pixel-high display.
    const QImage window(shot);
    ASSERT_FALSE(window.isNull()) << output.toStdString();
    EXPECT_NEAR(double(window.width()) / window.height(), 320.0 / 568.0, 0.01);
    EXPECT_GE(window.height(), 568);
    // The home page asked the stand-in for its sections, and drew them (not one colour).
    EXPECT_GE(standIn().requestCount(QStringLiteral("/v3/channel/")), 1);
    QSet<QRgb> colours;
    for (int y = 0; y < window.height(); y += 7)
        for (int x = 0; x < window.width(); x += 7)
            colours.insert(window.pixel(x, y));
    EXPECT_GT(colours.size(), 200);
}

// SIGTERM (a desktop's log-out or shut-down), SIGINT and SIGHUP end the client as closing
// its window does: it says so and exits of itself, not killed by the signal.
TEST_F(XWindowTest, AnOrdinaryStopEndsTheClientAsClosingItsWindowDoes)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const QByteArray name = QByteArray("SIG") + sigabbrev_np(signal);
        SCOPED_TRACE(name.constData());
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("KP_HOME"), home.path());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        const int asked = standIn().requestCount(QStringLiteral("/v3/channel/"));
        process.start(client, {});
        ASSERT_TRUE(process.waitForStarted(10000));
        // Its home page asks for its rows once its event loop runs.
        const bool running = testsupport::waitUntil(
            [&] { return standIn().requestCount(QStringLiteral("/v3/channel/")) > asked; }, 60000);
        // A desktop may send more than one: the quit still runs to its end.
        ::kill(pid_t(process.processId()), signal);
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(30000);
        const QByteArray output = process.readAll();
        if (!ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        ASSERT_TRUE(running) << output.toStdString();
        ASSERT_TRUE(ended) << output.toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        // Which of the two it names depends on the thread each reached first.
        EXPECT_EQ(output.count(": the client ends as when its window is closed"), 1) << output.toStdString();
    }
}

}  // namespace

// Help and a wrong option end the client at once, while its start's warm-ups may still be
// running: it must end cleanly every time (an exit() from under them crashed now and then).
TEST(ClientCommandLineTest, HelpAndAWrongOptionEndCleanly)
{
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/../app/cinema-client");
    ASSERT_TRUE(QFileInfo::exists(client)) << "build the cinema-client target first";
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KP_HOME"), home.path());
    const struct {
        const char* option;
        int exitCode;
        QList<QByteArray> says;
    } cases[] = {{"--help", 0, {"--road", "whatever KP_HOME says"}}, {"--no-such-option", 1, {"no-such-option"}}};
    for (const auto& c : cases) {
        for (int run = 0; run < 8; ++run) {
            QProcess process;
            process.setProcessEnvironment(environment);
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(client, {QString::fromLatin1(c.option)});
            ASSERT_TRUE(process.waitForFinished(30000)) << c.option;
            const QByteArray output = process.readAll();
            ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << c.option << " run " << run;
            EXPECT_EQ(process.exitCode(), c.exitCode) << c.option;
            for (const QByteArray& text : c.says)
                EXPECT_TRUE(output.simplified().contains(text)) << output.toStdString();
        }
    }
}

// The screens tool answers its options and refuses what it cannot render before it writes
// anything: no option is taken for the output folder, no set name is silently empty.
TEST(ScreensCommandLineTest, OptionsAndUnknownSetsWriteNothing)
{
    const QString screens = QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/screens/screens");
    ASSERT_TRUE(QFileInfo::exists(screens)) << "build the screens target first";
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, "Sets: "},
        {{QStringLiteral("-h")}, 0, "Sets: "},
        {{QStringLiteral("--no-such-option")}, 1, "no-such-option"},
        {{}, 1, "folder"},
        {{QStringLiteral("shots"), QStringLiteral("no-such-set")}, 1, "no set named no-such-set"},
        {{QStringLiteral("shots"), QStringLiteral("album"), QStringLiteral("more")}, 1, "folder"},
    };
    for (const auto& c : cases) {
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        QTemporaryDir work;
        QProcess process;
        process.setWorkingDirectory(work.path());
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(screens, c.arguments);
        ASSERT_TRUE(process.waitForFinished(30000)) << name;
        const QByteArray output = process.readAll();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << name << "\n" << output.toStdString();
        EXPECT_TRUE(output.contains(c.says)) << name << "\n" << output.toStdString();
        EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty()) << name;
    }
}
