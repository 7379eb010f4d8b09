/*
 * Judges an HTTP reply by its status and content type, and turns an accepted JSON body into a
 * value. responseObject() validates first, and the JSON check runs the plain status check before
 * its own, so the first check that fails writes the error. Errors go out through the caller's
 * pointer, which may be null and is left untouched on success. An undefined value alone does not
 * tell an empty reply from a failed one: only the error does, so it must be clear before the call.
 */
#include "platform/net/ResponseSerializer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace platform {

QByteArray HTTPResponse::headerValue(const QByteArray& name) const
{
    // The first match in list order wins, so of a repeated field only the first value is seen. An
    // absent field and one with an empty value both give empty bytes.
    for (const auto& [field, value] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString HTTPResponse::MIMEType() const
{
    QByteArray type = headerValue(QByteArrayLiteral("Content-Type"));
    // Parameters go before the blanks and the case are evened out: "Application/JSON ;
    // charset=utf-8" becomes "application/json". Without the header the result is an empty string.
    const int semicolon = type.indexOf(';');
    if (semicolon >= 0)
        type.truncate(semicolon);
    return QString::fromLatin1(type.trimmed()).toLower();
}

QString localizedStringForStatusCode(int statusCode)
{
    switch (statusCode) {
    case 200: return QStringLiteral("no error");
    case 201: return QStringLiteral("created");
    case 202: return QStringLiteral("accepted");
    case 204: return QStringLiteral("no content");
    case 301: return QStringLiteral("moved permanently");
    case 302: return QStringLiteral("found");
    case 304: return QStringLiteral("not modified");
    case 400: return QStringLiteral("bad request");
    case 401: return QStringLiteral("unauthorized");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not found");
    case 405: return QStringLiteral("method not allowed");
    case 408: return QStringLiteral("request timed out");
    case 410: return QStringLiteral("no longer exists");
    case 429: return QStringLiteral("too many requests");
    case 500: return QStringLiteral("internal server error");
    case 501: return QStringLiteral("unimplemented");
    case 502: return QStringLiteral("bad gateway");
    case 503: return QStringLiteral("service unavailable");
    case 504: return QStringLiteral("gateway timed out");
    default: break;
    }
    // A status without a phrase of its own falls back to its class: 418 gives "client error",
    // while 0 or 600 reaches "unknown".
    if (statusCode >= 100 && statusCode < 200)
        return QStringLiteral("informational");
    if (statusCode >= 200 && statusCode < 300)
        return QStringLiteral("success");
    if (statusCode >= 300 && statusCode < 400)
        return QStringLiteral("redirected");
    if (statusCode >= 400 && statusCode < 500)
        return QStringLiteral("client error");
    if (statusCode >= 500 && statusCode < 600)
        return QStringLiteral("server error");
    return QStringLiteral("unknown");
}

JSONResponseSerializer::JSONResponseSerializer()
    : m_contentTypes{QStringLiteral("application/json"), QStringLiteral("text/json"),
                     QStringLiteral("text/javascript")}
{
}

namespace {

// Shared by both refusals, so an error over the content type carries the URL and status as well,
// even when that status is 200.
QVariantMap refusalInfo(const HTTPResponse& response)
{
    return {{QString::fromLatin1(ErrorKey::kFailingURL), response.url.toString()},
            {QString::fromLatin1(ErrorKey::kStatusCode), response.statusCode}};
}

}  // namespace

bool HTTPResponseSerializer::validateResponse(const HTTPResponse& response, const QByteArray&, Error* error) const
{
    // Redirect statuses are refused too: 304 gives "Request failed: not modified (304)".
    if (response.statusCode >= 200 && response.statusCode <= 299)
        return true;
    if (error) {
        *error = Error(QString::fromLatin1(ErrorDomain::kURL), URLError::kBadServerResponse,
                       QStringLiteral("Request failed: %1 (%2)")
                           .arg(localizedStringForStatusCode(response.statusCode))
                           .arg(response.statusCode),
                       refusalInfo(response));
    }
    return false;
}

QJsonValue HTTPResponseSerializer::responseObject(const HTTPResponse& response, const QByteArray& data,
                                                  Error* error) const
{
    // The result can be dropped because the value is undefined either way; the call is made for
    // the error it writes.
    validateResponse(response, data, error);
    return QJsonValue(QJsonValue::Undefined);
}

bool JSONResponseSerializer::validateResponse(const HTTPResponse& response, const QByteArray& data,
                                              Error* error) const
{
    if (!HTTPResponseSerializer::validateResponse(response, data, error))
        return false;
    // An empty body skips this check, so a 204 without a content type passes. The match is exact
    // against a lower-case type without parameters, so an entry such as "Application/JSON" in the
    // set would never match.
    if (!data.isEmpty() && !m_contentTypes.contains(response.MIMEType())) {
        if (error) {
            *error = Error(QString::fromLatin1(ErrorDomain::kURL), URLError::kCannotDecodeContentData,
                           QStringLiteral("Request failed: unacceptable content-type: %1").arg(response.MIMEType()),
                           refusalInfo(response));
        }
        return false;
    }
    return true;
}

QJsonValue JSONResponseSerializer::decodeJSON(const QByteArray& data, Error* error)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    if (error) {
        // After a parse without error there is no message or offset to quote, so that case has its
        // own text.
        const QString detail = parseError.error == QJsonParseError::NoError
                                   ? QStringLiteral("JSON text did not start with array or object")
                                   : QStringLiteral("%1 around character %2").arg(parseError.errorString()).arg(parseError.offset);
        *error = Error(QString::fromLatin1(ErrorDomain::kJSONReading), kJSONReadingErrorCode,
                       QStringLiteral("The data couldn\u2019t be read because it isn\u2019t in the correct format."),
                       {{QStringLiteral("debugDescription"), detail}});
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue JSONResponseSerializer::responseObject(const HTTPResponse& response, const QByteArray& data,
                                                  Error* error) const
{
    // Validation comes before the test for an empty body, so a 500 without a body is an error and
    // not an empty reply.
    if (!validateResponse(response, data, error))
        return QJsonValue(QJsonValue::Undefined);
    // A lone blank is what some servers send for an empty reply.
    if (data.isEmpty() || data == QByteArrayLiteral(" "))
        return QJsonValue(QJsonValue::Undefined);
    // Two blanks or a lone newline get this far and fail as JSON.
    return decodeJSON(data, error);
}

}  // namespace platform
