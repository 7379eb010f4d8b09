/*
 * Gzips replies in two ways: whole bodies already in memory, and a run of zeros encoded piece by
 * piece so that it is never held in full. compressForClient works on a finished reply and changes
 * it only when size, type and the request's Accept-Encoding all allow it. GzipZeros keeps its zlib
 * stream between calls of next, which has to be called until it returns an empty string, or the
 * gzip stream lacks its end.
 */
#include "Compression.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace standin {

namespace {

// Smaller bodies gain nothing worth the encoding's own bytes.
constexpr size_t kSmallestCompressed = 256;
// zlib's window bits for a gzip wrapper.
constexpr int kGzipWindowBits = 15 + 16;

std::string trimmedLower(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    std::string out = text.substr(first, last - first + 1);
    // The parameter is an unsigned char because std::tolower is undefined for the negative values
    // a plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// Parameters are cut off first: "text/html; charset=utf-8" is judged as "text/html". Without a
// semicolon, find gives npos and the whole text is taken.
bool isCompressible(const std::string& contentType)
{
    const std::string type = trimmedLower(contentType.substr(0, contentType.find(';')));
    return type.rfind("text/", 0) == 0 || type == "application/json" || type == "application/javascript" ||
           type == "application/xml" || type == "image/svg+xml";
}

}  // namespace

// A gzip entry decides at once, wherever it stands, and "*" counts only when the list names no
// gzip. So "*, gzip;q=0" is refused and "br, *;q=0.5" accepted; an empty header has no entries and
// is refused.
bool acceptsGzip(const std::string& acceptEncoding)
{
    bool star = false;
    std::stringstream list(acceptEncoding);
    std::string item;
    while (std::getline(list, item, ',')) {
        const size_t semicolon = item.find(';');
        const std::string coding = trimmedLower(item.substr(0, semicolon));
        // An entry without a q parameter weighs 1. A q that strtod cannot read gives 0, which
        // refuses the coding.
        double weight = 1.0;
        if (semicolon != std::string::npos) {
            const std::string parameter = trimmedLower(item.substr(semicolon + 1));
            if (parameter.rfind("q=", 0) == 0)
                weight = std::strtod(parameter.c_str() + 2, nullptr);
        }
        if (coding == "gzip" || coding == "x-gzip")
            return weight > 0;
        if (coding == "*")
            star = weight > 0;
    }
    return star;
}

// Returns an empty string on failure. That cannot be mistaken for a result, since even empty input
// encodes to a gzip header and trailer.
std::string gzip(const std::string& bytes)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives the worst case for this stream's settings, so it is asked after
    // deflateInit2, and one deflate call with Z_FINISH has room to end the stream.
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : std::string();
}

void compressForClient(const httplib::Request& req, httplib::Response& res)
{
    // A body that already carries an encoding must not be encoded twice. A content provider's
    // reply has an empty body here, so the size test leaves it alone.
    if (res.body.size() < kSmallestCompressed || res.has_header("Content-Encoding") ||
        !isCompressible(res.get_header_value("Content-Type")) ||
        !acceptsGzip(req.get_header_value("Accept-Encoding")))
        return;
    // Shared with the provider below, which the server calls after this function has returned.
    auto body = std::make_shared<std::string>(gzip(res.body));
    if (body->empty())
        return;
    // The type is read before its header is erased; set_content_provider adds the header again,
    // and a reply must not carry it twice.
    const std::string type = res.get_header_value("Content-Type");
    res.body.clear();
    res.headers.erase("Content-Type");
    res.set_header("Content-Encoding", "gzip");
    res.set_header("Vary", "Accept-Encoding");
    // A content provider of a known length goes out as it is: the server adds no
    // encoding of its own on top.
    res.set_content_provider(body->size(), type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
        return sink.write(body->data() + offset, std::min(length, body->size() - offset));
    });
}

// ready records whether deflateInit2 succeeded, and so whether the destructor owes a deflateEnd.
struct GzipZeros::Stream {
    z_stream z{};
    bool ready = false;
};

// A negative count is taken as 0, which still gives a complete gzip stream of no bytes. When zlib
// does not start, m_done is set at once and next returns nothing.
GzipZeros::GzipZeros(long long bytes) : m_stream(std::make_unique<Stream>()), m_left(std::max(0LL, bytes))
{
    m_stream->ready = deflateInit2(&m_stream->z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 9,
                                   Z_DEFAULT_STRATEGY) == Z_OK;
    m_done = !m_stream->ready;
}

GzipZeros::~GzipZeros()
{
    if (m_stream->ready)
        deflateEnd(&m_stream->z);
}

// Encodes up to 1 MiB of zeros a round. Zlib may keep a round's output to itself, so the loop goes
// on until there are bytes to hand out or the stream ended; an empty piece would be taken for the
// end.
std::string GzipZeros::next()
{
    static const std::vector<char> zeros(1 << 20, '\0');
    std::string out;
    std::vector<char> buffer(64 * 1024);
    while (out.empty() && !m_done) {
        const long long take = std::min<long long>(m_left, (long long)zeros.size());
        m_left -= take;
        z_stream& z = m_stream->z;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(take);
        // The round that takes the last zeros also finishes the stream: 2.5 MiB go in as 1, 1 and
        // 0.5 MiB, the third with Z_FINISH.
        const int flush = m_left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            // A full buffer means more output may be waiting, so deflate is called again with the
            // same flush value.
            result = deflate(&z, flush);
            out.append(buffer.data(), buffer.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && result == Z_OK));
        if (result == Z_STREAM_END || result == Z_STREAM_ERROR)
            m_done = true;
    }
    return out;
}

}  // namespace standin
