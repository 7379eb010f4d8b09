/*
 * Makes error values and words a generic description where none was given.
 */
#include "platform/net/Error.h"

namespace platform {

Error::Error(QString domain, int code, QString localizedDescription, QVariantMap userInfo)
    : m_domain(std::move(domain)), m_code(code), m_description(std::move(localizedDescription)),
      m_userInfo(std::move(userInfo))
{
}

QString Error::localizedDescription() const
{
    if (!m_description.isEmpty())
        return m_description;
    // Domain "platform.url" with code -1001 ends in "(platform.url error -1001.)".
    return QStringLiteral("The operation couldn\u2019t be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

}  // namespace platform
