#pragma once
// The content codings of replies (Content-Encoding): what a request accepts, and the
// decoding of a body within a limit on the decoded bytes, so that a small compressed
// body cannot grow past what its caller allows. Pure functions; any thread.

#include <QByteArray>

namespace platform {

// The Accept-Encoding value the client's requests carry.
inline constexpr char kAcceptedContentCodings[] = "gzip, deflate";

struct DecodedContent {
    enum class Failure {
        None,
        // More than the limit would come out.
        TooLong,
        // A coding not asked for, or bytes that are not what the coding says.
        Undecodable,
    };
    QByteArray data;
    Failure failure = Failure::None;
};

// The body with its coding undone: "gzip" (one member or more), "deflate" (with or
// without its zlib wrapper), none or "identity" (the body as it is). limit counts the
// decoded bytes; negative for none.
[[nodiscard]] DecodedContent decodeContent(const QByteArray& coding, const QByteArray& body, qint64 limit);

}  // namespace platform
