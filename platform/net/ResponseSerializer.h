#pragma once
// The HTTP reply as the client sees it, and the reply decoders: a reply is accepted
// with a status from 200 to 299; the JSON decoder also wants a JSON content type when
// the body is not empty, and reads the body as a JSON object or array, nulls kept.
// Pure functions of their input; any thread.

#include "platform/net/Error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

namespace platform {

struct HTTPResponse {
    QUrl url;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    [[nodiscard]] QByteArray headerValue(const QByteArray& name) const;
    // The content type without parameters, in lower case ("application/json").
    [[nodiscard]] QString MIMEType() const;
};

// The short English phrase of an HTTP status ("not found"), or "unknown".
[[nodiscard]] QString localizedStringForStatusCode(int statusCode);

// The plain reply decoder: a reply is accepted with a status from 200 to 299, and its
// body is left as it came, for the caller to read (RequestOperation::responseData()).
class HTTPResponseSerializer {
public:
    HTTPResponseSerializer() = default;
    virtual ~HTTPResponseSerializer() = default;

    // False with *error set when the status is outside 200 to 299 (-1011, with
    // ErrorKey::kStatusCode).
    virtual bool validateResponse(const HTTPResponse& response, const QByteArray& data, Error* error) const;

    // Always an undefined value: the bytes are the reply. The error of validation.
    [[nodiscard]] virtual QJsonValue responseObject(const HTTPResponse& response, const QByteArray& data,
                                                    Error* error) const;
};

class JSONResponseSerializer : public HTTPResponseSerializer {
public:
    JSONResponseSerializer();

    [[nodiscard]] const QSet<QString>& acceptableContentTypes() const { return m_contentTypes; }
    void setAcceptableContentTypes(const QSet<QString>& types) { m_contentTypes = types; }

    // False with *error set when the status is outside 200 to 299 (-1011), or when
    // a non-empty body has another content type (-1016). A bad status wins.
    bool validateResponse(const HTTPResponse& response, const QByteArray& data, Error* error) const override;

    // The decoded reply. An empty body or one blank gives an undefined value (no
    // object) and no error; a body that is not a JSON object or array gives the
    // JSON reading error (3840). On a validation error the value is undefined.
    [[nodiscard]] QJsonValue responseObject(const HTTPResponse& response, const QByteArray& data,
                                            Error* error) const override;

    // Reads a JSON object or array; the JSON reading error otherwise.
    [[nodiscard]] static QJsonValue decodeJSON(const QByteArray& data, Error* error);

private:
    QSet<QString> m_contentTypes;
};

}  // namespace platform
