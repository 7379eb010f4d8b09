#pragma once
// The two registration screens: the first asks for the mobile number, the second
// takes the SMS code and the password and runs the resend countdown (a one-second
// timer whose first step comes at once; parked between countdowns, stopped when the
// screen goes). Main thread.

#include "account/KPBaseAuthViewController.h"

#include <QString>

namespace platform {
class Timer;
}

class KPRegistAuthViewController final : public KPBaseAuthViewController {
    Q_OBJECT
public:
    explicit KPRegistAuthViewController(QObject* parent = nullptr);
    void viewDidLoad() override;
};

class KPRegistViewController final : public KPBaseAuthViewController {
    Q_OBJECT
public:
    explicit KPRegistViewController(const QString& phoneNumber, QObject* parent = nullptr);
    ~KPRegistViewController() override;

    [[nodiscard]] const QString& phoneNumber() const { return m_phoneNumber; }
    [[nodiscard]] platform::Timer* reSendTimer() const { return m_reSendTimer; }
    // true: resend disabled and the countdown restarted at once; false: one step, and
    // the timer parks when the countdown is over.
    void resetTimerStart(bool start);

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

private:
    void tick();

    QString m_phoneNumber;
    platform::Timer* m_reSendTimer = nullptr;
};
