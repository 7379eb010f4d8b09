// Routes for the client's own tests, under "_test/" of every root: an echo of the
// request, a reply made to order, a reply of a chosen size, bytes no coding shrinks,
// broken replies, a slow reply, a redirect and a compressed reply that decompresses to
// far more.

#include "Compression.h"
#include "Router.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <random>

namespace {

using standin::Call;
using standin::Root;

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QJsonObject describe(const Call& call)
{
    const httplib::Request& req = call.req;
    const QJsonObject headers = standin::headersOf(req);
    QJsonArray files;
    for (const auto& [name, file] : req.files) {
        files.append(QJsonObject{{QStringLiteral("name"), qs(file.name)},
                                 {QStringLiteral("filename"), qs(file.filename)},
                                 {QStringLiteral("contentType"), qs(file.content_type)},
                                 {QStringLiteral("size"), qint64(file.content.size())}});
    }
    QJsonObject out{{QStringLiteral("serial"), call.serial},
                    {QStringLiteral("scheme"), qs(call.scheme)},
                    {QStringLiteral("method"), qs(req.method)},
                    {QStringLiteral("path"), qs(req.path)},
                    {QStringLiteral("headers"), headers},
                    {QStringLiteral("params"), standin::paramsOf(req)},
                    {QStringLiteral("files"), files}};
    const QJsonValue json = standin::jsonBodyOf(req);
    if (!json.isUndefined())
        out.insert(QStringLiteral("json"), json);
    return out;
}

void echo(Call& call)
{
    standin::replyEnvelope(call.res, 200, QString(), describe(call));
}

// code (HTTP status, default 200), type (content type, default JSON), body (the
// exact body), cache (a Cache-Control value).
void raw(Call& call)
{
    const httplib::Request& req = call.req;
    const int code = req.has_param("code") ? std::atoi(req.get_param_value("code").c_str()) : 200;
    const std::string type =
        req.has_param("type") ? req.get_param_value("type") : std::string("application/json; charset=utf-8");
    if (req.has_param("cache"))
        call.res.set_header("Cache-Control", req.get_param_value("cache"));
    call.res.status = code > 0 ? code : 200;
    const std::string body = req.has_param("body") ? req.get_param_value("body") : std::string();
    if (type.empty()) {
        call.res.body = body;
        return;
    }
    call.res.set_content(body, type);
}

// Declares 100 bytes, sends 20, then drops the connection.
void truncated(Call& call)
{
    call.res.status = 200;
    call.res.set_content_provider(100, "application/json",
                                  [](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset > 0)
                                          return false;
                                      static const char part[] = "{\"status\":200,\"sta";
                                      sink.write(part, sizeof part - 1);
                                      return false;
                                  });
}

// An envelope of about `bytes` bytes (at most 8 MB): "data" holds a padding text.
// With chunked=1 the body is sent in chunks, without a declared length.
void sized(Call& call)
{
    const long long asked = std::atoll(call.req.get_param_value("bytes").c_str());
    const qsizetype bytes = qsizetype(std::clamp(asked, 0LL, 8LL * 1024 * 1024));
    QString padding(std::max<qsizetype>(0, bytes - 64), QLatin1Char('x'));
    standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("padding"), padding}});
    if (call.req.get_param_value("chunked") != "1")
        return;
    auto body = std::make_shared<std::string>(std::move(call.res.body));
    const std::string type = call.res.get_header_value("Content-Type");
    call.res.body.clear();
    call.res.headers.erase("Content-Type");
    call.res.set_chunked_content_provider(type, [body](size_t offset, httplib::DataSink& sink) {
        if (offset >= body->size()) {
            sink.done();
            return true;
        }
        const size_t part = std::min<size_t>(64 * 1024, body->size() - offset);
        return sink.write(body->data() + offset, part);
    });
}

// `bytes` bytes (at most 64 MB) that no coding shrinks, as a picture's: the reply's
// transfer costs what its size says.
void bulk(Call& call)
{
    const long long asked = std::atoll(call.req.get_param_value("bytes").c_str());
    const size_t bytes = size_t(std::clamp(asked, 0LL, 64LL * 1024 * 1024));
    // Repeated further apart than a deflate window reaches.
    auto piece = std::make_shared<std::string>(64 * 1024, '\0');
    std::mt19937 random(7);
    for (char& c : *piece)
        c = char(random());
    call.res.status = 200;
    call.res.set_content_provider(
        bytes, "application/octet-stream", [piece, bytes](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(piece->data(), std::min({length, piece->size(), bytes - offset}));
        });
}

// A redirect (code, default 302) to `to`, which may be relative; without it, to the
// same address again (a loop).
void redirect(Call& call)
{
    const httplib::Request& req = call.req;
    const int code = req.has_param("code") ? std::atoi(req.get_param_value("code").c_str()) : 302;
    call.res.status = code;
    call.res.set_header("Location", req.has_param("to") ? req.get_param_value("to") : req.target);
}

// Waits ms milliseconds (at most standin::kMaxDelayMs) before an echo.
void slow(Call& call)
{
    standin::waitFor(std::atoi(call.req.get_param_value("ms").c_str()));
    echo(call);
}

// A JSON reply of `bytes` zero bytes (at most 1 GB), gzip-encoded whatever the
// request accepts, sent in chunks as it is made: about a thousandth of its size
// on the wire.
void gzipBomb(Call& call)
{
    const long long asked = std::atoll(call.req.get_param_value("bytes").c_str());
    auto zeros = std::make_shared<standin::GzipZeros>(std::clamp(asked, 0LL, 1LL << 30));
    call.res.status = 200;
    call.res.set_header("Content-Encoding", "gzip");
    // A type the server would not compress again.
    call.res.set_chunked_content_provider("application/json; charset=utf-8",
                                          [zeros](size_t, httplib::DataSink& sink) {
                                              const std::string piece = zeros->next();
                                              if (piece.empty()) {
                                                  sink.done();
                                                  return true;
                                              }
                                              return sink.write(piece.data(), piece.size());
                                          });
}

}  // namespace

STANDIN_AREA(test)
{
    for (Root root : {Root::Catalogue, Root::Push, Root::Store, Root::Web}) {
        router.add("*", root, "_test/echo/?", echo);
        router.add("*", root, "_test/raw/?", raw);
        router.add("*", root, "_test/truncated/?", truncated);
        router.add("GET", root, "_test/sized/?", sized);
        router.add("GET", root, "_test/bulk/?", bulk);
        router.add("GET", root, "_test/redirect/?", redirect);
        router.add("*", root, "_test/slow/?", slow, true);
        router.add("GET", root, "_test/gzipbomb/?", gzipBomb, true);
    }
}
