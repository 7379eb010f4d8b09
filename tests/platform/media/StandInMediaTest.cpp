// The stand-in's media are made by an encoder it starts when they are first asked for.
// A stand-in stopped while it encodes must end at once and take the encoder with it:
// an encoder left behind keeps waiting for frames, and whatever it or its parent
// still holds of the stand-in's output keeps a test runner waiting for that output
// to close long after the test ended.

#include "tests/support/StandIn.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Whether every writer of fd has gone within timeoutMs (bytes written meanwhile are read).
bool closesWithin(int fd, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) > 0) {
            char buffer[4096];
            if (::read(fd, buffer, sizeof buffer) == 0)
                return true;
        }
    }
    return false;
}

TEST(StandInMediaTest, StoppedWhileEncodingItEndsAtOnceAndLeavesNothingBehind)
{
    // A copy of its own: the media are made beside the executable, once per build.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString program = home.filePath(QStringLiteral("service-standin"));
    ASSERT_TRUE(QFile::copy(testsupport::StandIn::program(), program));
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);

    // Its standard error is a pipe of this test, as a test runner's would be.
    int error[2];
    ASSERT_EQ(::pipe2(error, O_CLOEXEC), 0);
    QProcess standIn;
    const int writer = error[1];
    standIn.setChildProcessModifier([writer] { ::dup2(writer, STDERR_FILENO); });
    standIn.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--host"),
                            QStringLiteral("127.0.0.1"), QStringLiteral("--state-dir"), home.filePath(QStringLiteral("state"))});
    ::close(error[1]);
    ASSERT_TRUE(standIn.waitForStarted(5000));
    ASSERT_TRUE(testsupport::waitUntil([&] { return standIn.canReadLine(); }, 10000));
    const int port = QJsonDocument::fromJson(standIn.readLine()).object().value(QStringLiteral("http")).toInt();
    ASSERT_GT(port, 0);

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/media/clip.mp4").arg(port)))));
    // The encoder's scratch folder, or the media made.
    auto made = [&] {
        return QDir(home.path()).entryList({QStringLiteral("media-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    };
    if (!testsupport::waitUntil([&] { return !made().isEmpty() || reply->isFinished(); }, 10000)
        || reply->isFinished()) {
        ::close(error[0]);
        standIn.kill();
        standIn.waitForFinished(2000);
        GTEST_SKIP() << "the stand-in could not start an encoder here";
    }

    standIn.closeWriteChannel();
    EXPECT_TRUE(standIn.waitForFinished(3000));
    EXPECT_EQ(standIn.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(standIn.exitCode(), 0);
    EXPECT_TRUE(closesWithin(error[0], 2000)) << "something the stand-in started still holds its output";
    ::close(error[0]);
    EXPECT_TRUE(made().isEmpty()) << made().join(QLatin1Char(' ')).toStdString();
    if (standIn.state() != QProcess::NotRunning) {
        standIn.kill();
        standIn.waitForFinished(2000);
    }
}

}  // namespace
