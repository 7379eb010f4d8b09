#include "tests/support/TestEnvironment.h"

#include "platform/camera/Capture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/ui/PhoneDialer.h"
#include "platform/ui/SystemBrowser.h"
#include "platform/ui/controllers/ScreenCheck.h"
#include "ui/KPRouter.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

// GLib names members "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace testsupport {

namespace {

QString g_pictures;
// The run's own applications folder and the user's mime associations.
QString g_applications;
QString g_associations;
int g_settled = 0;
// The program the desktop's entries start in place of a dialler or a browser: it writes
// the address it is given as a line of the file its environment names, the test's own.
QString g_recorder;
QString g_handedFolder;
int g_tests = 0;
constexpr char kHandedFile[] = "KP_TEST_HANDED_FILE";

QByteArray recorderEntry(const char* name, const char* kinds)
{
    return QByteArray("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + QFile::encodeName(g_recorder)
           + " %u\nMimeType=" + kinds + "\n";
}

}  // namespace

void ProcessEnvironment::SetUp()
{
    m_root = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_root->isValid());
    platform::Paths::setRoot(m_root->path() + QStringLiteral("/home"));
    // The run's own desktop: its Pictures folder, never the person's.
    const QString config = m_root->path() + QStringLiteral("/desktop/config");
    g_pictures = m_root->path() + QStringLiteral("/desktop/Pictures");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"" + QFile::encodeName(g_pictures) + "\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    g_associations = config + QStringLiteral("/mimeapps.list");
    // Its own programs, none until a test installs some (DesktopPrograms): the machine's
    // data folders stay in sight, all but their applications. Set before the desktop's
    // library first reads them, which it does once per process.
    const QString data = m_root->path() + QStringLiteral("/desktop/data");
    g_applications = data + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(g_applications));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QStringList machine = qEnvironmentVariable("XDG_DATA_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (machine.isEmpty())
        machine = {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")};
    QStringList shown;
    for (const QString& folder : machine) {
        const QString mirror = m_root->path() + QStringLiteral("/desktop/share-") + QString::number(shown.size());
        ASSERT_TRUE(QDir().mkpath(mirror));
        const QDir machineFolder(folder);
        for (const QString& name : machineFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (name != QLatin1String("applications"))
                QFile::link(machineFolder.filePath(name), mirror + QLatin1Char('/') + name);
        }
        shown << mirror;
    }
    qputenv("XDG_DATA_DIRS", QFile::encodeName(shown.join(QLatin1Char(':'))));
    g_handedFolder = m_root->path() + QStringLiteral("/desktop/handed");
    g_recorder = m_root->path() + QStringLiteral("/desktop/bin/record-address");
    ASSERT_TRUE(QDir().mkpath(g_handedFolder) && QDir().mkpath(QFileInfo(g_recorder).path()));
    QFile recorder(g_recorder);
    ASSERT_TRUE(recorder.open(QIODevice::WriteOnly));
    recorder.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$" + QByteArray(kHandedFile) + "\"\n");
    recorder.close();
    ASSERT_TRUE(recorder.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv(kHandedFile, QFile::encodeName(g_handedFolder + QStringLiteral("/outside-tests")));
    // As each test's desktop starts: a browser, as most have, and no dialler.
    const DesktopPrograms desktop(false);
    // Wherever a stack or a presentation comes to rest, and after each settle, the screen
    // agrees with it: a road no test names fails the test that takes it.
    platform::ScreenCheck::setReport([](const QString& disagreement) {
        ADD_FAILURE() << "the screen disagrees with the stack: " << disagreement.toStdString();
    });
}

void ProcessEnvironment::TearDown()
{
    platform::Services::reset();
    m_root.reset();
}

QString picturesFolder()
{
    return g_pictures;
}

namespace {

QList<QUrl> readHanded()
{
    QList<QUrl> urls;
    QFile file(qEnvironmentVariable(kHandedFile));
    if (!file.open(QIODevice::ReadOnly))
        return urls;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            urls.append(QUrl::fromEncoded(line));
    }
    return urls;
}

}  // namespace

QString recordingProgram()
{
    return g_recorder;
}

QList<QUrl> handedToDesktop()
{
    // The programs run on their own: waited for until each address the client handed
    // over has come.
    const qsizetype handed =
        platform::PhoneDialer::shared().dialledURLs().size() + platform::SystemBrowser::shared().openedURLs().size();
    QList<QUrl> urls;
    waitUntil([&] {
        urls = readHanded();
        return urls.size() >= handed;
    });
    return urls;
}

namespace {

void emptyApplications()
{
    QDir(g_applications).removeRecursively();
    QDir().mkpath(g_applications);
}

void write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        ADD_FAILURE() << "cannot write " << path.toStdString();
}

// Whether the desktop's library names the application id as the handler of scheme now.
bool handles(const QByteArray& scheme, const char* id)
{
    GAppInfo* info = g_app_info_get_default_for_uri_scheme(scheme.constData());
    const bool named = info && qstrcmp(g_app_info_get_id(info), id) == 0;
    if (info)
        g_object_unref(info);
    return named;
}

}  // namespace

DesktopPrograms::DesktopPrograms(bool dialer, bool browser)
{
    emptyApplications();
    if (browser)
        installBrowser();
    if (dialer)
        write(g_applications + QStringLiteral("/test-softphone.desktop"),
              recorderEntry("Softphone", "x-scheme-handler/tel;x-scheme-handler/sip;"));
    settle();
}

DesktopPrograms::~DesktopPrograms()
{
    emptyApplications();
    installBrowser();
    m_associations.clear();
    settle();
}

void DesktopPrograms::installBrowser()
{
    write(g_applications + QStringLiteral("/test-browser.desktop"),
          recorderEntry("Browser", "text/html;x-scheme-handler/http;x-scheme-handler/https;"));
}

void DesktopPrograms::install(const QString& path, const QByteArray& entry)
{
    write(g_applications + QLatin1Char('/') + path, entry);
    settle();
}

void DesktopPrograms::setAssociations(const QByteArray& text)
{
    m_associations = text;
    settle();
}

// The library watches the folders and reads them again when they change, a moment
// later: a mark of its own in the applications' cache and one in the associations,
// written last, show when it has read both.
void DesktopPrograms::settle()
{
    const QByteArray mark = "kp-settled-" + QByteArray::number(++g_settled);
    const char* const settledId = "kp-settled.desktop";
    write(g_applications + QLatin1Char('/') + QLatin1String(settledId),
          "[Desktop Entry]\nType=Application\nName=Settled\nNoDisplay=true\nExec=true\n");
    // The cache the desktop's installers write: each kind, the entries that open it.
    QMap<QByteArray, QByteArrayList> kinds;
    QDirIterator entries(g_applications, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        const QByteArray id =
            QDir(g_applications).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-')).toUtf8();
        QFile entry(path);
        if (!entry.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : entry.readAll().split('\n')) {
            if (!line.startsWith("MimeType="))
                continue;
            for (const QByteArray& kind : line.mid(9).trimmed().split(';')) {
                if (!kind.isEmpty())
                    kinds[kind].append(id);
            }
        }
    }
    kinds["x-scheme-handler/" + mark + "-data"].append(settledId);
    QByteArray cache = "[MIME Cache]\n";
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        cache += it.key() + '=' + it.value().join(';') + ";\n";
    write(g_applications + QStringLiteral("/mimeinfo.cache"), cache);
    write(g_associations,
          m_associations + "\n[Default Applications]\nx-scheme-handler/" + mark + "-config=" + settledId + "\n");
    QElapsedTimer waited;
    waited.start();
    while (!handles(mark + "-data", settledId) || !handles(mark + "-config", settledId)) {
        if (waited.elapsed() > 10000) {
            ADD_FAILURE() << "the desktop's library did not read its programs again";
            return;
        }
        QThread::msleep(1);
    }
}

void Test::SetUp()
{
    const QString root = platform::Paths::root();
    platform::Services::reset();
    KPRouter::clearTrace();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
    QDir(g_pictures).removeRecursively();
    qputenv(kHandedFile, QFile::encodeName(g_handedFolder + QStringLiteral("/test-%1").arg(++g_tests)));
    platform::camera::FrameSource::shared().feed(QImage());
    platform::Clock::setVirtual(true);
    platform::Testing::setInstantAnimations(true);
}

void Test::TearDown()
{
    // The work a test left on the pool (a settings page sizing the caches) still uses the
    // services: they go once it has ended.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    platform::Services::reset();
    platform::Clock::setVirtual(false);
}

void Test::relaunch()
{
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    platform::Services::reset();
}

namespace {
QMutex g_logMutex;
QStringList g_logLines;
}  // namespace

LogCapture::LogCapture()
{
    {
        QMutexLocker lock(&g_logMutex);
        g_logLines.clear();
    }
    m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        QMutexLocker lock(&g_logMutex);
        g_logLines.append(message);
    });
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(m_previous);
}

QString LogCapture::text() const
{
    QMutexLocker lock(&g_logMutex);
    return g_logLines.join(QLatin1Char('\n'));
}

namespace {
// Slow builds (the sanitizers) and loaded machines stretch every wait alike; only a
// wait that fails is made longer by it.
double waitScale()
{
    static const double scale = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("CINEMA_TEST_WAIT_SCALE").toDouble(&ok);
        return ok && value >= 1.0 && value <= 100.0 ? value : 1.0;
    }();
    return scale;
}
}  // namespace

bool waitUntil(const std::function<bool()>& pred, int timeoutMs)
{
    const qint64 limit = static_cast<qint64>(timeoutMs * waitScale());
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > limit)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

}  // namespace testsupport
