/*
 * Accepts tel addresses that carry a number, passes them to the desktop's program and records
 * those that were started.
 */
#include "platform/ui/PhoneDialer.h"

#include "platform/foundation/Services.h"

namespace platform {

PhoneDialer::PhoneDialer() = default;
PhoneDialer::~PhoneDialer() = default;

PhoneDialer& PhoneDialer::shared()
{
    return Services::get<PhoneDialer>();
}

bool PhoneDialer::canDial()
{
    return desktopCanOpen(QStringLiteral("tel"));
}

bool PhoneDialer::openURL(const QUrl& url)
{
    if (!url.isValid() || url.scheme().compare(QLatin1String("tel"), Qt::CaseInsensitive) != 0)
        return false;
    // "tel://N" keeps the number in the host part, "tel:N" in the path.
    const QString number = url.host().isEmpty() ? url.path() : url.host() + url.path();
    // The number is tested first, so "tel:" or blanks alone start nothing; a failed start leaves
    // no record.
    if (number.trimmed().isEmpty() || !openOnDesktop(url))
        return false;
    m_dialled.append(url);
    return true;
}

}  // namespace platform
