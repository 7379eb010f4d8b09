// Feeds arbitrary replies to the JSON reply decoder and what the client does with
// its result: the envelope test, the error model and the cache key and query
// encoders. Input: byte 0 picks the HTTP status, byte 1 the content type, the
// rest is the body.

#include "platform/net/RequestSerializer.h"
#include "platform/net/ResponseCache.h"
#include "platform/net/ResponseSerializer.h"
#include "service/KPAFDataSource.h"
#include "service/KPError.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

// Two bytes choose the reply's status and type, then one of two paths runs: a reply the decoder
// refuses ends at the error model, one it takes goes on to the envelope test and the encoders.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Both tables hold eight entries and the byte is taken modulo their size, so any byte is
    // valid: 9 picks index 1, status 204.
    static const int statuses[] = {200, 204, 299, 300, 199, 404, 500, 0};
    static const char* const types[] = {"application/json",  "text/json; charset=utf-8", "TEXT/JAVASCRIPT",
                                        "text/html",         "",                         "application/json;",
                                        "application/jsonp", " application/json "};
    // Exactly two bytes are enough and give an empty body.
    if (size < 2)
        return 0;
    platform::HTTPResponse response;
    response.url = QUrl(QStringLiteral("http://127.0.0.1/v3/x"));
    response.statusCode = statuses[data[0] % std::size(statuses)];
    const char* type = types[data[1] % std::size(types)];
    // The empty entry sends no Content-Type header at all, not one with an empty value.
    if (*type)
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray(type)));
    const QByteArray body(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    static const platform::JSONResponseSerializer decoder;
    platform::Error error;
    const QJsonValue reply = decoder.responseObject(response, body, &error);
    // The mapped code must lie in 0 to 6, whatever the decoder's error. There is no reply to look
    // at after that.
    if (!error.isNull()) {
        const KPError mapped(error);
        if (mapped.errorCode() < 0 || mapped.errorCode() > 6)
            __builtin_trap();
        (void)KPError(KPError::errorWithError(error)).errorCode();
        return 0;
    }
    // A reply judged normal must be an object, for its fields are looked up by name.
    const bool normal = KPAFDataSource::statusIsNormal(reply);
    if (normal && !reply.isObject())
        __builtin_trap();
    if (reply.isObject()) {
        const QJsonObject object = reply.toObject();
        (void)KPError::errorWithCode(object.value(QLatin1String("status")).toInt(),
                                     object.value(QLatin1String("statusText")).toString());
        (void)platform::queryStringFromParameters(object.toVariantMap());
        const QString next = object.value(QLatin1String("data")).toObject().value(QLatin1String("next")).toString();
        (void)platform::ResponseCache::cacheKey(QUrl(next));
    }
    (void)platform::ResponseCache::cacheKey(QUrl(QString::fromUtf8(body)));
    return 0;
}
