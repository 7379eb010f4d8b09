#pragma once
// Compressed replies, as a real service sends them: a reply whose type is text, JSON,
// JavaScript or XML goes out gzip-encoded when the request accepts gzip. Also a
// stream of gzip-encoded zeros, made as it is sent, for tests of decompressed limits.

#include <httplib.h>

#include <memory>
#include <string>

namespace standin {

// Whether an Accept-Encoding value accepts gzip (by name or by "*", with a weight
// above zero).
bool acceptsGzip(const std::string& acceptEncoding);
// The gzip encoding of the bytes.
std::string gzip(const std::string& bytes);
// Replaces the reply's body by its gzip encoding when the request accepts it and the
// body is worth it; replies sent by a content provider are left as they are.
void compressForClient(const httplib::Request& req, httplib::Response& res);

// Feeds `bytes` zero bytes, gzip-encoded, to a chunked reply, a piece at a time.
class GzipZeros {
public:
    explicit GzipZeros(long long bytes);
    ~GzipZeros();
    GzipZeros(const GzipZeros&) = delete;
    GzipZeros& operator=(const GzipZeros&) = delete;
    // The next piece of the stream; empty once it ended.
    std::string next();

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    long long m_left;
    bool m_done = false;
};

}  // namespace standin
