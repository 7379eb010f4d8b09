/*
 * Holds the route values that others set and emits routesChanged only when a stored value really
 * changes, after storing it.
 */
#include "platform/media/AudioRoute.h"

#include "platform/foundation/Services.h"

namespace platform {

AudioRoute& AudioRoute::shared()
{
    return Services::get<AudioRoute>();
}

void AudioRoute::setWirelessRoutesAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    emit routesChanged();
}

void AudioRoute::setFirstOutputAirPlay(bool airPlay)
{
    if (m_airPlay == airPlay)
        return;
    m_airPlay = airPlay;
    emit routesChanged();
}

void AudioRoute::setScreenCount(int count)
{
    // Raised to 1 before the comparison, so 0 on a single screen changes nothing and emits
    // nothing.
    count = count < 1 ? 1 : count;
    if (m_screens == count)
        return;
    m_screens = count;
    emit routesChanged();
}

}  // namespace platform

#include "moc_AudioRoute.cpp"
