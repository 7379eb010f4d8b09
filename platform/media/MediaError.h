#pragma once
// Errors of the media framework stand-in, with the descriptions the phone shows for
// them in its system language. The back end's own text (English) is kept under
// ErrorKey::kFailureReason for whoever wants the detail.

#include "platform/net/Error.h"

#include <QString>

namespace platform {

namespace MediaErrorDomain {
inline constexpr char kMedia[] = "platform.media";
}

namespace MediaError {
inline constexpr int kUnknown = -11800;        // the operation could not be completed
inline constexpr int kCannotOpen = -11829;     // not a stream the player can open
inline constexpr int kContentEnded = -11863;   // the stream stopped short of its end
inline constexpr int kTimedOut = -1001;        // the stream did not answer in time
inline constexpr int kUnsupportedURL = -1002;  // neither http(s) nor a local file

[[nodiscard]] Error make(int code, const QString& reason = {});
}  // namespace MediaError

namespace ErrorKey {
inline constexpr char kFailureReason[] = "failureReason";
}

}  // namespace platform
