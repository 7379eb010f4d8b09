#include "platform/crash/CrashReporter.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Services.h"

namespace platform {

CrashReporter::CrashReporter() = default;
CrashReporter::~CrashReporter() = default;

CrashReporter& CrashReporter::shared()
{
    return Services::get<CrashReporter>();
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
        m_active = true;
        emit activated();
    });
    m_timer->start(delaySeconds, false);
}

}  // namespace platform
