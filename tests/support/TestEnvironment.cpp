#include "tests/support/TestEnvironment.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "ui/KPRouter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <QThreadPool>

namespace testsupport {

void ProcessEnvironment::SetUp()
{
    m_root = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(m_root->isValid());
    platform::Paths::setRoot(m_root->path() + QStringLiteral("/home"));
}

void ProcessEnvironment::TearDown()
{
    platform::Services::reset();
    m_root.reset();
}

void Test::SetUp()
{
    const QString root = platform::Paths::root();
    platform::Services::reset();
    KPRouter::clearTrace();
    QDir(root).removeRecursively();
    QDir().mkpath(root);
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
