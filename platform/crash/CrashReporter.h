#pragma once
// Crash reporting: a local recording stand-in. Started with its key and a delay, it
// becomes active after the delay; reports are kept on this machine and never sent.
// The reports name the user only by what the application sets (never the device's
// name). One per process (a service of platform::Services); main thread.

#include <QObject>
#include <QString>

namespace platform {

class Timer;

class CrashReporter final : public QObject {
    Q_OBJECT
public:
    CrashReporter();
    ~CrashReporter() override;
    [[nodiscard]] static CrashReporter& shared();

    // delaySeconds: when reporting begins (on the process clock).
    void startWithAPIKey(const QString& apiKey, double delaySeconds);
    [[nodiscard]] bool isStartRequested() const { return m_requested; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] QString apiKey() const { return m_apiKey; }
    [[nodiscard]] double delaySeconds() const { return m_delay; }

    void setUserName(const QString& name) { m_userName = name; }
    [[nodiscard]] QString userName() const { return m_userName; }

signals:
    void activated();

private:
    QString m_apiKey;
    QString m_userName;
    double m_delay = 0;
    bool m_requested = false;
    bool m_active = false;
    Timer* m_timer = nullptr;
};

}  // namespace platform
