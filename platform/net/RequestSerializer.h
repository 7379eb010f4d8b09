#pragma once
// Request encoders: the form encoder (parameters into the query of GET, HEAD and
// DELETE, into an application/x-www-form-urlencoded body otherwise), the JSON body
// encoder and multipart form bodies. Values are percent-encoded completely, so a
// "+" in a value reaches the server as "+" and not as a blank.

#include "platform/net/URLRequest.h"

#include <QVariantMap>

#include <functional>

namespace platform {

// The percent-encoded form of a query or form value (everything but letters,
// digits and "-._~" is escaped).
[[nodiscard]] QByteArray percentEscapedQueryValue(const QString& value);
// "key=value" pairs joined by "&", keys in ascending order. A nested map gives
// "key[sub]=value", a list "key[]=value" per element; a null value gives the bare
// key. Booleans are "1" and "0".
[[nodiscard]] QByteArray queryStringFromParameters(const QVariantMap& parameters);

// The body of a multipart/form-data request, built part by part.
class MultipartFormData final {
public:
    MultipartFormData();
    explicit MultipartFormData(QByteArray boundary);

    void appendPartWithFormData(const QByteArray& data, const QString& name);
    // An empty fileName leaves the filename attribute out.
    void appendPartWithFileData(const QByteArray& data, const QString& name, const QString& fileName,
                                const QString& mimeType);
    // Reads the file at once; false (and nothing appended) when it cannot be read.
    bool appendPartWithFileURL(const QString& filePath, const QString& name, const QString& fileName,
                               const QString& mimeType);
    void appendPartWithHeaders(const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body);

    [[nodiscard]] const QByteArray& boundary() const { return m_boundary; }
    [[nodiscard]] int partCount() const { return m_parts; }
    // The complete body, closing boundary included.
    [[nodiscard]] QByteArray body() const;
    [[nodiscard]] QByteArray contentType() const;

private:
    QByteArray m_boundary;
    QByteArray m_data;
    int m_parts = 0;
};

class HTTPRequestSerializer {
public:
    HTTPRequestSerializer();
    virtual ~HTTPRequestSerializer();

    // Header fields every request of this encoder starts with (a user agent and the
    // accepted languages by default).
    void setValue(const QByteArray& value, const QByteArray& field);
    [[nodiscard]] const QList<QPair<QByteArray, QByteArray>>& HTTPRequestHeaders() const { return m_headers; }

    // A request for the URL text with the parameters encoded. An empty map adds
    // nothing. A URL text that does not parse is kept as it is; the request then
    // fails when it starts.
    [[nodiscard]] URLRequest requestWithMethod(const QString& method, const QString& urlString,
                                               const QVariantMap& parameters) const;
    // A multipart request: each parameter becomes a form part, then the block
    // appends its own parts.
    [[nodiscard]] URLRequest multipartFormRequestWithMethod(const QString& method, const QString& urlString,
                                                            const QVariantMap& parameters,
                                                            const std::function<void(MultipartFormData&)>& block) const;

    [[nodiscard]] static bool encodesParametersInURI(const QString& method);

protected:
    // Writes non-empty parameters of a body-carrying request into its body.
    virtual void encodeBody(URLRequest& request, const QVariantMap& parameters) const;

private:
    QList<QPair<QByteArray, QByteArray>> m_headers;
    mutable QString m_lastUrlText;
    mutable QUrl m_lastUrl;
};

// Writes the parameters of POST-like requests as a JSON object.
class JSONRequestSerializer final : public HTTPRequestSerializer {
protected:
    void encodeBody(URLRequest& request, const QVariantMap& parameters) const override;
};

}  // namespace platform
