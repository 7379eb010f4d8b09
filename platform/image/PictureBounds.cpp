/*
 * Checks a byte count against QImageReader's limit.
 */
#include "platform/image/PictureBounds.h"

#include <QImageReader>

namespace platform {

bool PictureBounds::fitsAllocationLimit(qint64 bytes)
{
    // Widened to 64 bits first: 2048 MB would overflow an int.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    return bytes >= 0 && (limit <= 0 || bytes <= limit);
}

}  // namespace platform
