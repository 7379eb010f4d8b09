// Test main of every test executable: a headless application, a private root folder
// for the run, virtual time and instant animations unless a test turns them off.

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    // Headless, as root in CI: the browser engine's sandbox cannot start there, and the
    // media back end that plays HLS is chosen by name. A value already set wins.
    auto setDefault = [](const char* name, const QByteArray& value) {
        if (qgetenv(name).isEmpty())
            qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
    setDefault("QT_MEDIA_BACKEND", "gstreamer");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);

    // Without a CJK font Chinese text renders as empty boxes, silently.
    bool cjk = false;
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (!family.isEmpty()) {
            cjk = true;
            break;
        }
    }
    if (!cjk) {
        std::fprintf(stderr, "no CJK font installed: run scripts/bootstrap\n");
        return 2;
    }

    ::testing::AddGlobalTestEnvironment(new testsupport::ProcessEnvironment());
    return RUN_ALL_TESTS();
}
