#pragma once
// Runs one test of this program in a child on an X display of its own (Xvfb), for the
// tests of real windows.

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace testsupport {

// The variable that tells the child the scale its desktop draws windows at.
inline constexpr char kRealWindowScale[] = "CINEMA_REAL_WINDOW_SCALE";

// Runs test in a child on an X display of the given screen (xvfb is xvfb-run), where the
// desktop scales its windows by scale, with extra in its environment; the child must
// pass, not skip.
inline void runInRealWindow(const QString& xvfb, const char* test, const char* screen, const char* scale,
                            int busyLoops = 0, int timeoutMs = 120000,
                            const QProcessEnvironment& extra = QProcessEnvironment())
{
    // Loops that keep every core busy while the child runs, as a loaded machine's do.
    std::atomic<bool> busy{busyLoops > 0};
    std::vector<std::thread> loops;
    for (int i = 0; i < busyLoops; ++i)
        loops.emplace_back([&busy] {
            volatile unsigned long spins = 0;
            while (busy.load(std::memory_order_relaxed))
                spins = spins + 1;
        });
    const auto stopLoops = qScopeGuard([&] {
        busy = false;
        for (std::thread& loop : loops)
            loop.join();
    });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QString::fromLatin1(kRealWindowScale), QString::fromLatin1(scale));
    environment.insert(extra);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 %1").arg(QLatin1String(screen)),
               QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=%1").arg(QLatin1String(test))});
    ASSERT_TRUE(process.waitForStarted(10000));
    const bool ended = process.waitForFinished(timeoutMs);
    const QByteArray output = process.readAll();
    if (!ended) {
        process.kill();
        process.waitForFinished(5000);
    }
    ASSERT_TRUE(ended) << screen << "\n" << output.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << screen << "\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << screen << "\n" << output.toStdString();
    EXPECT_FALSE(output.contains("[  SKIPPED ]")) << screen << "\n" << output.toStdString();
}

}  // namespace testsupport
