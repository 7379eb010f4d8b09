/*
 * Calls the request serializers, the reply decoder and the cache key function directly and
 * compares their results with literal text, so the code here starts no server and sends nothing.
 * Parameters go in as a QVariantMap and are followed into the query, a form body, a JSON body or a
 * multipart body. On the way back, a hand-made HTTPResponse and its body go through the decoder,
 * which returns a value and fills in an Error. The tests share no state, so they can run in any
 * order.
 */
#include "platform/net/RequestSerializer.h"
#include "platform/net/ResponseCache.h"
#include "platform/net/ResponseSerializer.h"
#include "tests/support/TestEnvironment.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

namespace {

using EncodingTest = testsupport::Test;

// QVariantMap iterates in key order, so a comes before b however the map was written, and the
// encoded text is the same for equal parameters.
TEST_F(EncodingTest, QueryStringsEscapeEveryReservedCharacterAndSortKeys)
{
    struct Case {
        QVariantMap parameters;
        QByteArray expected;
    };
    // The blank becomes %20 rather than "+", and text beyond ASCII is escaped byte by byte as
    // UTF-8. A null value leaves the bare key without "=", true and false become 1 and 0, and a
    // list repeats its key with unescaped brackets. An empty map gives empty text.
    const Case cases[] = {
        {{{QStringLiteral("b"), 2}, {QStringLiteral("a"), QStringLiteral("x")}}, "a=x&b=2"},
        // "+" must not reach the server raw (it would read a blank).
        {{{QStringLiteral("pwd"), QStringLiteral("a+b c&d=e/f?")}}, "pwd=a%2Bb%20c%26d%3De%2Ff%3F"},
        {{{QStringLiteral("name"), QStringLiteral("影片")}}, "name=%E5%BD%B1%E7%89%87"},
        {{{QStringLiteral("flag"), true}, {QStringLiteral("off"), false}}, "flag=1&off=0"},
        {{{QStringLiteral("empty"), QVariant()}}, "empty"},
        {{{QStringLiteral("list"), QVariantList{1, 2}}}, "list[]=1&list[]=2"},
        {{{QStringLiteral("map"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}}}, "map[k]=v"},
        {{{QStringLiteral("score"), 8.5}}, "score=8.5"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The cases have no names, so the expected text identifies the one that failed.
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(platform::queryStringFromParameters(c.parameters), c.expected);
    }
}

TEST_F(EncodingTest, GetParametersJoinTheQueryAndPostParametersFormTheBody)
{
    platform::HTTPRequestSerializer serializer;
    const QVariantMap parameters{{QStringLiteral("page"), 2}, {QStringLiteral("q"), QStringLiteral("a+b")}};

    // The address already has a query and a fragment. The parameters must follow plat=200 after an
    // "&" and stay before #top, since whatever comes after "#" is not part of the query.
    const platform::URLRequest get = serializer.requestWithMethod(
        QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/v3/list?plat=200#top"), parameters);
    EXPECT_EQ(get.url().toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:1/v3/list?plat=200&page=2&q=a%2Bb#top"));
    EXPECT_TRUE(get.HTTPBody().isEmpty());

    const platform::URLRequest bare =
        serializer.requestWithMethod(QStringLiteral("GET"), QStringLiteral("http://127.0.0.1:1/v3/list"), parameters);
    // With no query to join, the parameters start it and there is no leading "&".
    EXPECT_EQ(bare.url().query(QUrl::FullyEncoded), QStringLiteral("page=2&q=a%2Bb"));

    const platform::URLRequest post =
        serializer.requestWithMethod(QStringLiteral("POST"), QStringLiteral("http://127.0.0.1:1/api/login"), parameters);
    // For POST the same encoded text moves to the body and the address stays as given. Sending it
    // in both places would give the server each parameter twice.
    EXPECT_EQ(post.url().query(), QString());
    EXPECT_EQ(post.HTTPBody(), QByteArray("page=2&q=a%2Bb"));
    // The prefix check leaves room for something after the type, such as a charset. The lower-case
    // name relies on header lookup ignoring case.
    EXPECT_TRUE(post.valueForHTTPHeaderField("content-type").startsWith("application/x-www-form-urlencoded"));

    // Without parameters nothing is added, not even an empty body type.
    const platform::URLRequest empty =
        serializer.requestWithMethod(QStringLiteral("POST"), QStringLiteral("http://127.0.0.1:1/api/x"), {});
    EXPECT_FALSE(empty.hasHTTPHeaderField("Content-Type"));
}

TEST_F(EncodingTest, JsonEncoderWritesAnObjectBody)
{
    platform::JSONRequestSerializer serializer;
    const platform::URLRequest post = serializer.requestWithMethod(
        QStringLiteral("POST"), QStringLiteral("http://127.0.0.1:1/v1/devices/"),
        {{QStringLiteral("deviceToken"), QStringLiteral("ab12")}, {QStringLiteral("isRevPushMsg"), QStringLiteral("0")}});
    EXPECT_EQ(post.valueForHTTPHeaderField("Content-Type"), QByteArray("application/json"));
    // Comparing decoded values rather than raw bytes keeps the test independent of key order and
    // spacing. No error is asked for: a body that is not an object turns into an empty one here,
    // and both checks below then fail.
    const QJsonObject body = platform::JSONResponseSerializer::decodeJSON(post.HTTPBody(), nullptr).toObject();
    EXPECT_EQ(body.value(QStringLiteral("deviceToken")).toString(), QStringLiteral("ab12"));
    EXPECT_EQ(body.value(QStringLiteral("isRevPushMsg")).toString(), QStringLiteral("0"));
}

TEST_F(EncodingTest, MultipartBodyHoldsParametersThenFileParts)
{
    platform::HTTPRequestSerializer serializer;
    const platform::URLRequest request = serializer.multipartFormRequestWithMethod(
        QStringLiteral("POST"), QStringLiteral("http://127.0.0.1:1/api/avatar"),
        {{QStringLiteral("passport"), QStringLiteral("a+b")}}, [](platform::MultipartFormData& form) {
            // The empty file name matters: the part is expected to have no filename attribute at
            // all, rather than an empty one.
            form.appendPartWithFileData(QByteArray("\x89PNG", 4), QStringLiteral("file"), QString(),
                                        QStringLiteral("image/png"));
        });
    const QByteArray type = request.valueForHTTPHeaderField("Content-Type");
    // Must hold before going on, because the boundary is cut out of this field.
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
    // Takes everything after the first "=", so the boundary has to be unquoted and the last thing
    // in the field.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    const QByteArray body = request.HTTPBody();
    // Multipart values are sent as they are: "a+b" stays "a+b" here, where a form body would carry
    // a%2Bb.
    EXPECT_TRUE(body.startsWith("--" + boundary + "\r\nContent-Disposition: form-data; name=\"passport\"\r\n\r\na+b\r\n"));
    EXPECT_TRUE(body.contains("Content-Disposition: form-data; name=\"file\"\r\nContent-Type: image/png\r\n\r\n\x89PNG\r\n"));
    // The two dashes after the last boundary mark the end of the whole body; without them a server
    // would wait for another part.
    EXPECT_TRUE(body.endsWith("--" + boundary + "--\r\n"));
}

TEST_F(EncodingTest, DecoderAcceptsJsonRepliesWithANormalStatusOnly)
{
    struct Case {
        const char* name;
        int status;
        QByteArray contentType;
        QByteArray body;
        int errorCode;  // 0: success
        // Undefined is expected both for a failure and for a successful empty body, so the type
        // has to be read together with errorCode.
        QJsonValue::Type type;
    };
    // The server error page has a bad status and a bad type and must report the status, which
    // fixes the order of the two checks. One blank counts as an empty body, while two blanks are
    // parsed and fail. A bare number or word fails as well: the top level has to be an object or
    // an array.
    const Case cases[] = {
        {"object", 200, "application/json", R"({"status":200,"data":null})", 0, QJsonValue::Object},
        {"array", 200, "text/json; charset=utf-8", "[1,2]", 0, QJsonValue::Array},
        {"javascript type, any case", 299, "TEXT/JavaScript", "{}", 0, QJsonValue::Object},
        {"empty body, any type", 200, "text/html", "", 0, QJsonValue::Undefined},
        {"one blank", 204, "application/json", " ", 0, QJsonValue::Undefined},
        {"two blanks", 200, "application/json", "  ", 3840, QJsonValue::Undefined},
        {"not found", 404, "application/json", R"({"status":404})", -1011, QJsonValue::Undefined},
        {"server error page", 500, "text/html", "<html></html>", -1011, QJsonValue::Undefined},
        {"redirect status", 302, "application/json", "{}", -1011, QJsonValue::Undefined},
        {"wrong type", 200, "text/html", "{}", -1016, QJsonValue::Undefined},
        {"no type", 200, "", "{}", -1016, QJsonValue::Undefined},
        {"broken", 200, "application/json", R"({"status":200,"da)", 3840, QJsonValue::Undefined},
        {"scalar", 200, "application/json", "200", 3840, QJsonValue::Undefined},
        {"text", 200, "application/json", "OK", 3840, QJsonValue::Undefined},
    };
    platform::JSONResponseSerializer decoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::HTTPResponse response;
        response.statusCode = c.status;
        // An empty type leaves the field out altogether, so "no type" tests a missing header and
        // not a blank one.
        if (!c.contentType.isEmpty())
            response.headers.append({"Content-Type", c.contentType});
        // A fresh error for each case keeps a code left by the case before from passing for this
        // one.
        platform::Error error;
        const QJsonValue value = decoder.responseObject(response, c.body, &error);
        EXPECT_EQ(error.code(), c.errorCode);
        EXPECT_EQ(value.type(), c.type);
    }
}

TEST_F(EncodingTest, DecodedRepliesKeepNullsAndFailuresSayWhy)
{
    platform::JSONResponseSerializer decoder;
    platform::HTTPResponse response{QUrl(QStringLiteral("http://127.0.0.1:1/v3/x")), 200, {{"Content-Type", "application/json"}}};
    platform::Error error;
    const QJsonObject object =
        decoder.responseObject(response, R"({"status":200,"statusText":null,"data":{"name":null}})", &error).toObject();
    EXPECT_TRUE(error.isNull());
    // A null must survive as a present key. For a key that was dropped, value() gives Undefined,
    // and isNull() is false for that.
    ASSERT_TRUE(object.contains(QStringLiteral("statusText")));
    EXPECT_TRUE(object.value(QStringLiteral("statusText")).isNull());
    EXPECT_TRUE(object.value(QStringLiteral("data")).toObject().value(QStringLiteral("name")).isNull());

    // The response and the error are reused from here on, so each failing call has to replace what
    // the call before left in the error.
    response.statusCode = 404;
    (void)decoder.responseObject(response, "{}", &error);
    EXPECT_EQ(error.domain(), QString::fromLatin1(platform::ErrorDomain::kURL));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Request failed: not found (404)"));
    EXPECT_EQ(error.value(QString::fromLatin1(platform::ErrorKey::kStatusCode)).toInt(), 404);

    response.statusCode = 200;
    response.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    (void)decoder.responseObject(response, "{}", &error);
    // The message names the bare type; the charset parameter is cut off.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Request failed: unacceptable content-type: text/plain"));

    response.headers = {{"Content-Type", "application/json"}};
    (void)decoder.responseObject(response, "{", &error);
    // Broken JSON reports a domain of its own, unlike the bad status above, which reports the URL
    // domain.
    EXPECT_EQ(error.domain(), QString::fromLatin1(platform::ErrorDomain::kJSONReading));
    EXPECT_EQ(error.code(), platform::kJSONReadingErrorCode);
}

TEST_F(EncodingTest, CacheKeysLeaveOutTheAuthToken)
{
    struct Case {
        const char* url;
        const char* key;
    };
    // The name is matched whole and after decoding: auth%5Ftoken is dropped, my_auth_token stays.
    // When the token was the sole parameter the "?" goes too, and a fragment is not part of the
    // key. Other values keep their escapes, as b%2Bc shows.
    const Case cases[] = {
        {"http://h/v3/film/records?passport=p&auth_token=SECRET&page=1", "http://h/v3/film/records?passport=p&page=1"},
        {"http://h/v3/x?auth_token=SECRET", "http://h/v3/x"},
        {"http://h/v3/x?auth%5Ftoken=SECRET&a=1", "http://h/v3/x?a=1"},
        {"http://h/v3/x?my_auth_token=1&a=b%2Bc", "http://h/v3/x?my_auth_token=1&a=b%2Bc"},
        {"http://h/v3/x#part", "http://h/v3/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(platform::ResponseCache::cacheKey(QUrl(QString::fromLatin1(c.url))).toString(QUrl::FullyEncoded),
                  QString::fromLatin1(c.key));
    }
}

}  // namespace
