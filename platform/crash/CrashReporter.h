#pragma once
// Crash reporting: a local recording stand-in. Started with its key and a delay, it
// becomes active after the delay; from then on a crash (an uncaught exception, or what
// the application records) is kept on this machine as a report encoded with protobuf-c
// (CrashReport.proto), one file per report under the caches folder, and never sent.
// Reports name the user only by what the application sets, never the device's name.
// One per process (a service of platform::Services); main thread, except that the
// terminate handler records from whichever thread ends the process.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform {

class Timer;

class CrashReporter final : public QObject {
    Q_OBJECT
public:
    struct Report {
        QString apiKey;
        QString appVersion;
        QString systemVersion;
        QString userName;
        QDateTime time;
        QString reason;
        QStringList frames;
    };

    CrashReporter();
    ~CrashReporter() override;
    [[nodiscard]] static CrashReporter& shared();

    // delaySeconds: when reporting begins (on the process clock). Later calls change
    // nothing.
    void startWithAPIKey(const QString& apiKey, double delaySeconds);
    [[nodiscard]] bool isStartRequested() const { return m_requested; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] double delaySeconds() const { return m_delay; }

    void setUserName(const QString& name) { m_userName = name; }
    [[nodiscard]] QString userName() const { return m_userName; }

    // Keeps a report of a crash; false while inactive or when it could not be written.
    bool recordCrash(const QString& reason, const QStringList& frames = {});
    // The reports kept, oldest first. A file that does not decode is set aside.
    [[nodiscard]] QList<Report> pendingReports() const;
    // The folder of the reports: Caches/CrashReports.
    [[nodiscard]] static QString reportsFolder();

signals:
    void activated();

private:
    void installTerminateHandler();

    QString m_apiKey;
    QString m_userName;
    double m_delay = 0;
    bool m_requested = false;
    bool m_active = false;
    Timer* m_timer = nullptr;
};

}  // namespace platform
