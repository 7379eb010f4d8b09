// The screens tool writes a look only once what the look names has come: where it does not
// come, the tool names the look and what did not come, writes no picture of it (an older
// one is removed) and ends non-zero, while the looks that came are written.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
