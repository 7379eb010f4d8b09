// Test main of every test executable: a headless application, a private root folder
// for the run, virtual time and instant animations unless a test turns them off.

#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace {

// The leak check runs after the libraries' own destructors. A library unloaded by then
// (the display's OpenGL driver goes with the display) takes along the globals that still
// held its memory and the names of its code, and its allocations read as leaks of an
// unknown module, or of whatever file the symbolizer maps there next. Kept mapped, a
// library's memory is judged and named as every other library's.
void keepLibrariesMapped()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names) {
        if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
}

}  // namespace
#endif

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
    // No test reaches the desktop's session: the keychain finds no keyring and keeps its
    // items under the test root, and sockets go to a runtime folder of the run's own.
    // The keyring's own tests start a private session for the programs they run.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir runtime;
    if (!runtime.isValid()) {
        std::fprintf(stderr, "no temporary folder for the run\n");
        return 2;
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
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
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    keepLibrariesMapped();
#endif
    return result;
}
