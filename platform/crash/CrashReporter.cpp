/*
 * Writes crash reports to files and reads them back. startWithAPIKey() starts a timer; when it
 * fires, the reporter becomes active and hooks the process's terminate handler, which passes the
 * reason for the end to recordCrash(). The handler has no object of its own, so it finds the
 * reporter through a global pointer that the destructor clears. pendingReports() later decodes the
 * files in the order of their names.
 */
#include "platform/crash/CrashReporter.h"

#include "platform/crash/CrashReport.pb-c.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSaveFile>

#include <atomic>
#include <exception>
#include <vector>

namespace platform {

namespace {

constexpr qint64 kMaximumReport = 1024 * 1024;

// Atomic because the handler may run on any thread. Null means that there is no reporter to record
// with, or that one ending has already claimed it.
std::atomic<CrashReporter*> g_terminating{nullptr};
std::terminate_handler g_previous = nullptr;

// An unset protobuf-c string can be a null pointer; it is read as an empty string.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

}  // namespace

CrashReporter::CrashReporter() = default;

CrashReporter::~CrashReporter()
{
    // Clears the pointer only if it still names this object, so a reporter installed later stays
    // registered. The local copy is needed because a failed exchange overwrites its first
    // argument.
    CrashReporter* self = this;
    g_terminating.compare_exchange_strong(self, nullptr);
}

CrashReporter& CrashReporter::shared()
{
    return Services::get<CrashReporter>();
}

QString CrashReporter::reportsFolder()
{
    return Paths::cachesFolder() + QStringLiteral("/CrashReports");
}

void CrashReporter::startWithAPIKey(const QString& apiKey, double delaySeconds)
{
    if (m_requested)
        return;
    m_requested = true;
    m_apiKey = apiKey;
    m_delay = delaySeconds;
    m_timer = new Timer(this);
    connect(m_timer, &Timer::fired, this, [this] {
        // Must come before any crash is recorded: recordCrash() refuses while this is false.
        m_active = true;
        installTerminateHandler();
        emit activated();
    });
    m_timer->start(delaySeconds, false);
}

void CrashReporter::installTerminateHandler()
{
    g_terminating = this;
    std::terminate_handler previous = std::set_terminate([] {
        // Taking the pointer out lets only one ending record. If recording itself ends in
        // terminate, the second pass finds null and goes straight to the previous handler.
        if (CrashReporter* reporter = g_terminating.exchange(nullptr)) {
            QString reason = QStringLiteral("terminate");
            // Null when terminate was called with no exception in flight; the reason then stays
            // "terminate".
            if (const std::exception_ptr current = std::current_exception()) {
                try {
                    std::rethrow_exception(current);
                } catch (const std::exception& e) {
                    reason = QStringLiteral("uncaught exception: ") + QString::fromUtf8(e.what());
                } catch (...) {
                    reason = QStringLiteral("uncaught exception");
                }
            }
            reporter->recordCrash(reason);
        }
        if (g_previous)
            g_previous();
        // A terminate handler must not return, so the process is aborted if the previous one is
        // absent or comes back.
        std::abort();
    });
    // Kept from the first installation only. On a second one, previous is the handler set here,
    // and storing it would make the handler call itself.
    if (!g_previous)
        g_previous = previous;
}

bool CrashReporter::recordCrash(const QString& reason, const QStringList& frames)
{
    if (!m_active || !Paths::ensureFolder(reportsFolder()))
        return false;
    // The report holds bare pointers into these arrays, so they must stay alive and unchanged
    // until it is packed.
    const QByteArray key = m_apiKey.toUtf8();
    const QByteArray version = Bundle::shortVersion().toUtf8();
    const QByteArray system = DeviceProfile::current().systemVersion.toUtf8();
    const QByteArray user = m_userName.toUtf8();
    const QByteArray why = reason.toUtf8();
    std::vector<QByteArray> frameBytes;
    for (const QString& frame : frames)
        frameBytes.push_back(frame.toUtf8());
    std::vector<char*> framePointers;
    for (QByteArray& frame : frameBytes)
        framePointers.push_back(frame.data());

    CrashReport report = CRASH_REPORT__INIT;
    report.api_key = const_cast<char*>(key.constData());
    report.app_version = const_cast<char*>(version.constData());
    report.time_ms = Clock::currentDateTime().toMSecsSinceEpoch();
    report.reason = const_cast<char*>(why.constData());
    report.n_frames = framePointers.size();
    report.frames = framePointers.data();
    report.system_version = const_cast<char*>(system.constData());
    if (!user.isEmpty())
        report.user_name = const_cast<char*>(user.constData());

    QByteArray bytes(qsizetype(crash_report__get_packed_size(&report)), Qt::Uninitialized);
    crash_report__pack(&report, reinterpret_cast<uint8_t*>(bytes.data()));
    // Tells apart reports made in the same millisecond, for example 1700000000000-0.crash and
    // 1700000000000-1.crash.
    static std::atomic<int> serial{0};
    // The file gets its final name only on commit, so a failed write leaves no half report for
    // pendingReports() to find.
    QSaveFile file(reportsFolder() + QStringLiteral("/%1-%2.crash").arg(report.time_ms).arg(serial++));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QList<CrashReporter::Report> CrashReporter::pendingReports() const
{
    QList<Report> reports;
    const QDir folder(reportsFolder());
    // Names start with the time in milliseconds, 13 digits for present dates, so sorting them as
    // text puts the oldest first.
    for (const QString& name : folder.entryList({QStringLiteral("*.crash")}, QDir::Files, QDir::Name)) {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (Paths::openStored(file) != StoredFile::Open)
            continue;
        // Bounds the memory one file can take; anything past 1 MiB is not read.
        const QByteArray bytes = file.read(kMaximumReport);
        file.close();
        CrashReport* decoded = crash_report__unpack(nullptr, size_t(bytes.size()),
                                                    reinterpret_cast<const uint8_t*>(bytes.constData()));
        if (!decoded) {
            Paths::setAside(path, QStringLiteral("not a crash report"));
            continue;
        }
        Report report;
        report.apiKey = text(decoded->api_key);
        report.appVersion = text(decoded->app_version);
        report.systemVersion = text(decoded->system_version);
        report.userName = text(decoded->user_name);
        report.time = QDateTime::fromMSecsSinceEpoch(decoded->time_ms);
        report.reason = text(decoded->reason);
        for (size_t i = 0; i < decoded->n_frames; ++i)
            report.frames.append(text(decoded->frames[i]));
        // Frees the strings as well, so it has to follow the copies made by text().
        crash_report__free_unpacked(decoded, nullptr);
        reports.append(report);
    }
    return reports;
}

}  // namespace platform

#include "moc_CrashReporter.cpp"
