/*
 * Holds one clamped level and signals only real changes: setting 1.5 twice from 0.5 emits
 * volumeChanged once, with 1.0.
 */
#include "platform/media/SystemVolume.h"

#include "platform/foundation/Services.h"

#include <algorithm>

namespace platform {

SystemVolume& SystemVolume::shared()
{
    return Services::get<SystemVolume>();
}

void SystemVolume::setVolume(double volume)
{
    volume = std::clamp(volume, 0.0, 1.0);
    if (volume == m_volume)
        return;
    m_volume = volume;
    emit volumeChanged(volume);
}

}  // namespace platform

#include "moc_SystemVolume.cpp"
