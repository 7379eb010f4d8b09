#include "tests/support/TestEnvironment.h"

#include "platform/camera/Capture.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "ui/KPRouter.h"

#include <QCoreApplication>
#include <QDesktopServices>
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

// Takes the tel addresses the desktop is handed, in place of a real program.
class TelRecorder final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

TelRecorder& telRecorder()
{
    static TelRecorder recorder;
    return recorder;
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
    QDesktopServices::setUrlHandler(QStringLiteral("tel"), &telRecorder(), "open");
}

void ProcessEnvironment::TearDown()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
    platform::Services::reset();
    m_root.reset();
}

QString picturesFolder()
{
    return g_pictures;
}

QList<QUrl> handedToDesktop()
{
    return telRecorder().urls;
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

DesktopPrograms::DesktopPrograms(bool dialer)
{
    emptyApplications();
    if (dialer)
        install(QStringLiteral("test-softphone.desktop"),
                "[Desktop Entry]\nType=Application\nName=Softphone\nExec=true %u\n"
                "MimeType=x-scheme-handler/tel;x-scheme-handler/sip;\n");
    else
        settle();
}

DesktopPrograms::~DesktopPrograms()
{
    emptyApplications();
    m_associations.clear();
    settle();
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
    telRecorder().urls.clear();
    platform::camera::FrameSource::shared().feed(QImage());
    platform::Clock::setVirtual(true);
    platform::Testing::setInstantAnimations(true);
}

void Test::TearDown()
{
    platform::Services::reset();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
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

#include "TestEnvironment.moc"
