// The screens tool writes a look only once what the look names has come: where it does not
// come, the tool names the look and what did not come, writes no picture of it (an older
// one is removed) and ends non-zero, while the looks that came are written. A look made
// by a process that stood still for seconds is the one made without a pause.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

const QString kTool = QStringLiteral("/../tools/screens/screens");

// Runs the web set's looks named, with the program given as the web host; its output.
QByteArray runWebLooks(QProcess& run, const QString& folder, const QString& host, const QStringList& looks)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CINEMA_WEBHOST"), host);
    environment.insert(QStringLiteral("SCREENS_LOOKS"), looks.join(QLatin1Char(',')));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationDirPath() + kTool, {folder, QStringLiteral("web")});
    if (!run.waitForFinished(600000))
        return {};
    return run.readAll();
}

// Starts the catalogue set's looks named into folder.
void startCatalogueLooks(QProcess& run, const QString& folder, const QStringList& looks)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SCREENS_LOOKS"), looks.join(QLatin1Char(',')));
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.setStandardOutputFile(QProcess::nullDevice());
    run.start(QCoreApplication::applicationDirPath() + kTool, {folder, QStringLiteral("catalogue")});
}

bool madeAll(QProcess& run)
{
    return run.waitForFinished(600000) && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0;
}

}  // namespace

// A web host that ends as it starts: no page is ever drawn, the failure view comes.
TEST(ScreensToolTest, ALookWhoseAwaitedViewNeverComesIsNamedAndNotWritten)
{
    ASSERT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + kTool)) << "build the screens target first";
    QTemporaryDir work;
    const QString host = work.filePath(QStringLiteral("dead-host"));
    {
        QFile script(host);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexit 3\n");
    }
    ASSERT_TRUE(QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString out = work.filePath(QStringLiteral("looks"));
    ASSERT_TRUE(QDir().mkpath(out));
    // A picture of an earlier run, which would pass for this run's.
    const QString page = out + QStringLiteral("/web_page.png");
    {
        QFile earlier(page);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier picture");
    }

    QProcess run;
    const QString output =
        QString::fromUtf8(runWebLooks(run, out, host, {QStringLiteral("web_page"), QStringLiteral("web_page_failed")}));
    ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(run.exitCode(), 1) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("look web_page: the page drawn"))) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(page));
    // The failure view is what the other look names: it came, and is written.
    EXPECT_FALSE(output.contains(QStringLiteral("look web_page_failed"))) << output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/web_page_failed.png"))) << output.toStdString();
}

// A loaded machine may give the tool no turn for seconds in the middle of a look. The home
// page's banner turns by itself on the real clock every 3 s: a home look held up past
// that is the same look as one made without a pause, its banner on its first picture.
TEST(ScreensToolTest, AHomeLookHeldUpPastTheBannersTurnIsTheLookMadeWithoutAPause)
{
    ASSERT_TRUE(QFileInfo::exists(QCoreApplication::applicationDirPath() + kTool)) << "build the screens target first";
    QTemporaryDir work;
    // In the set's order: the row look begins as the bottom look's picture is written.
    const QStringList looks{QStringLiteral("home_signed_in_bottom"), QStringLiteral("home_row_posters")};
    QProcess steady;
    QProcess held;
    startCatalogueLooks(steady, work.filePath(QStringLiteral("steady")), looks);
    startCatalogueLooks(held, work.filePath(QStringLiteral("held")), looks);
    const QString before = work.filePath(QStringLiteral("held/home_signed_in_bottom.png"));
    QElapsedTimer waited;
    waited.start();
    while (!QFileInfo::exists(before) && held.state() != QProcess::NotRunning && waited.elapsed() < 600000)
        QThread::msleep(10);
    ASSERT_TRUE(QFileInfo::exists(before));
    // Within the row look: its home page built and its banner's timer started, the two
    // seconds of its own waits not over.
    QThread::msleep(600);
    const auto pid = pid_t(held.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    QThread::msleep(3500);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(madeAll(steady));
    ASSERT_TRUE(madeAll(held));
    const QImage made = QImage(work.filePath(QStringLiteral("steady/home_row_posters.png")));
    ASSERT_FALSE(made.isNull());
    EXPECT_TRUE(made == QImage(work.filePath(QStringLiteral("held/home_row_posters.png"))));
}
