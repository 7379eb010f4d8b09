/*
 * Keeps the badge number clamped at 0 and emits numberChanged only when the clamped value differs,
 * so -3 set while it is 0 emits nothing.
 */
#include "platform/application/IconBadge.h"

#include "platform/foundation/Services.h"

#include <algorithm>

namespace platform {

IconBadge& IconBadge::shared()
{
    return Services::get<IconBadge>();
}

void IconBadge::setNumber(int number)
{
    number = std::max(number, 0);
    if (number == m_number)
        return;
    m_number = number;
    emit numberChanged(number);
}

QString IconBadge::titleWithBadge(const QString& title, int number)
{
    return number > 0 ? QStringLiteral("%1 (%2)").arg(title).arg(number) : title;
}

}  // namespace platform

#include "moc_IconBadge.cpp"
