#include "platform/foundation/FontConfiguration.h"

#include <fontconfig/fontconfig.h>

namespace platform::FontConfiguration {

bool load()
{
    // What Qt's font database calls first: callers at once share one configuration.
    return FcInit() == FcTrue;
}

}  // namespace platform::FontConfiguration
