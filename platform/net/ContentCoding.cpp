#include "platform/net/ContentCoding.h"

#include <zlib.h>

#include <algorithm>

namespace platform {

namespace {

constexpr qsizetype kPiece = 64 * 1024;
// zlib's window bits: a zlib or gzip wrapper told apart by its header; no wrapper.
constexpr int kAnyWrapper = 15 + 32;
constexpr int kRawDeflate = -15;

DecodedContent inflateBody(const QByteArray& body, qint64 limit, int windowBits, bool members)
{
    DecodedContent out;
    z_stream stream{};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        out.failure = DecodedContent::Failure::Undecodable;
        return out;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    stream.avail_in = uInt(body.size());
    int result = Z_OK;
    for (;;) {
        // Never more room than the limit leaves, plus one byte to see it passed.
        qsizetype room = kPiece;
        if (limit >= 0)
            room = std::min<qsizetype>(room, qsizetype(limit - out.data.size()) + 1);
        const qsizetype before = out.data.size();
        out.data.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef*>(out.data.data() + before);
        stream.avail_out = uInt(room);
        result = inflate(&stream, Z_NO_FLUSH);
        out.data.resize(before + room - qsizetype(stream.avail_out));
        if (limit >= 0 && out.data.size() > limit) {
            out.failure = DecodedContent::Failure::TooLong;
            break;
        }
        if (result == Z_STREAM_END) {
            // A gzip body may hold several members, one after the other.
            if (!members || stream.avail_in == 0)
                break;
            if (inflateReset(&stream) != Z_OK) {
                out.failure = DecodedContent::Failure::Undecodable;
                break;
            }
            continue;
        }
        if (result != Z_OK || (stream.avail_in == 0 && stream.avail_out != 0)) {
            // An error, or the body ended before its stream did.
            out.failure = DecodedContent::Failure::Undecodable;
            break;
        }
    }
    inflateEnd(&stream);
    if (out.failure != DecodedContent::Failure::None)
        out.data.clear();
    return out;
}

}  // namespace

DecodedContent decodeContent(const QByteArray& coding, const QByteArray& body, qint64 limit)
{
    const QByteArray name = coding.trimmed().toLower();
    if (name.isEmpty() || name == "identity") {
        if (limit >= 0 && body.size() > limit)
            return {{}, DecodedContent::Failure::TooLong};
        return {body, DecodedContent::Failure::None};
    }
    if (body.isEmpty())
        return {};
    if (name == "gzip" || name == "x-gzip")
        return inflateBody(body, limit, kAnyWrapper, true);
    if (name == "deflate") {
        // Servers send it with its zlib wrapper, as the standard says, or without.
        DecodedContent wrapped = inflateBody(body, limit, kAnyWrapper, false);
        if (wrapped.failure != DecodedContent::Failure::Undecodable)
            return wrapped;
        return inflateBody(body, limit, kRawDeflate, false);
    }
    return {{}, DecodedContent::Failure::Undecodable};
}

}  // namespace platform
