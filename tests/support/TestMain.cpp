// Test main of every test executable: a headless application, a private root folder
// for the run, virtual time and instant animations unless a test turns them off.

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFontDatabase>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                      : qgetenv("QT_QPA_PLATFORM"));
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
