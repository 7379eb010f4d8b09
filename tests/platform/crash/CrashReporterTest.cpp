// The crash reporter: nothing is kept before its delay has passed; then a report keeps
// its key, version, reason, frames and only the user name the application set; a
// damaged report file is set aside and the others are still read.

#include "platform/crash/CrashReporter.h"
#include "tests/support/TestEnvironment.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using CrashReporterTest = testsupport::Test;

TEST_F(CrashReporterTest, KeepsReportsOnlyOnceStartedAndReadsThemBack)
{
    platform::CrashReporter& reporter = platform::CrashReporter::shared();
    EXPECT_FALSE(reporter.recordCrash(QStringLiteral("too early")));
    reporter.startWithAPIKey(QStringLiteral("3b0c5a1d7e2f9a4c6b8d0e1f2a3b4c5d6e7f8091"), 3.0);
    platform::Clock::advance(2999);
    EXPECT_FALSE(reporter.isActive());
    EXPECT_FALSE(reporter.recordCrash(QStringLiteral("still too early")));
    platform::Clock::advance(1);
    ASSERT_TRUE(reporter.isActive());
    EXPECT_TRUE(reporter.pendingReports().isEmpty());

    ASSERT_TRUE(reporter.recordCrash(QStringLiteral("uncaught exception: 越界"), {QStringLiteral("main"), QStringLiteral("frame 1")}));
    reporter.setUserName(QStringLiteral("13800000001"));
    ASSERT_TRUE(reporter.recordCrash(QStringLiteral("terminate")));

    // A damaged file among them.
    QFile damaged(QDir(platform::CrashReporter::reportsFolder()).filePath(QStringLiteral("0-damaged.crash")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\xff\xff\xff\xff not a report");
    damaged.close();

    const QList<platform::CrashReporter::Report> reports = reporter.pendingReports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0).apiKey, QStringLiteral("3b0c5a1d7e2f9a4c6b8d0e1f2a3b4c5d6e7f8091"));
    EXPECT_EQ(reports.at(0).appVersion, platform::Bundle::shortVersion());
    EXPECT_EQ(reports.at(0).reason, QStringLiteral("uncaught exception: 越界"));
    EXPECT_EQ(reports.at(0).frames, (QStringList{QStringLiteral("main"), QStringLiteral("frame 1")}));
    EXPECT_TRUE(reports.at(0).userName.isEmpty());
    EXPECT_EQ(reports.at(1).reason, QStringLiteral("terminate"));
    EXPECT_EQ(reports.at(1).userName, QStringLiteral("13800000001"));
    EXPECT_FALSE(QFile::exists(damaged.fileName()));
    EXPECT_EQ(reporter.pendingReports().size(), 2);
}

}  // namespace
