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
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

namespace testsupport {

namespace {

QString g_pictures;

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

DesktopPrograms::DesktopPrograms(bool dialer)
{
    const QString data = m_folder.path() + QStringLiteral("/data");
    const QString config = m_folder.path() + QStringLiteral("/config");
    QDir().mkpath(data + QStringLiteral("/applications"));
    QDir().mkpath(config);
    for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        m_saved.insert(name, qgetenv(name));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_folder.path() + QStringLiteral("/none")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(config));
    if (dialer) {
        QFile entry(data + QStringLiteral("/applications/test-softphone.desktop"));
        entry.open(QIODevice::WriteOnly);
        entry.write("[Desktop Entry]\nType=Application\nName=Softphone\nExec=softphone %u\n"
                    "MimeType=x-scheme-handler/tel;x-scheme-handler/sip;\n");
    }
}

DesktopPrograms::~DesktopPrograms()
{
    for (auto it = m_saved.cbegin(); it != m_saved.cend(); ++it) {
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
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
