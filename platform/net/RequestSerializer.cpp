/*
 * Turns a method, a URL text and a parameter map into a URLRequest. appendPairs flattens nested
 * parameters into percent-encoded "key=value" pairs, which go into the query, into a form body or,
 * decoded again, into the parts of a multipart body. requestWithMethod builds the request and its
 * header fields, then either extends the URL or calls the virtual encodeBody, where the JSON
 * encoder differs from the form encoder. The multipart path starts from the same method with no
 * parameters and sets the body itself.
 */
#include "platform/net/RequestSerializer.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRandomGenerator>

namespace platform {

namespace {

// Brackets stay literal so that nested names remain readable as "a[b]". An "=" or "&" inside a key
// is escaped, so the first "=" of a pair is always the separator; multipartFormRequestWithMethod
// splits on it.
QByteArray escapedKey(const QString& key)
{
    return QUrl::toPercentEncoding(key, QByteArrayLiteral("[]."));
}

// Unwraps JSON types into plain variants, so that appendPairs needs to know only maps, lists and
// scalars.
QVariant plain(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QJsonValue:
        return value.toJsonValue().toVariant();
    case QMetaType::QJsonObject:
        return value.toJsonObject().toVariantMap();
    case QMetaType::QJsonArray:
        return value.toJsonArray().toVariantList();
    default:
        return value;
    }
}

QString valueText(const QVariant& value)
{
    // Tested before toString(), which would give "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(value.toByteArray());
    return value.toString();
}

// Recurses until a scalar is reached, carrying the name built so far: {"a": {"b": [1, false]}}
// gives "a[b][]=1" and "a[b][]=0". An empty map or list appends nothing at all, unlike a null,
// which leaves its bare key.
void appendPairs(QList<QByteArray>& out, const QString& key, const QVariant& raw)
{
    const QVariant value = plain(raw);
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            appendPairs(out, key.isEmpty() ? it.key() : key + QLatin1Char('[') + it.key() + QLatin1Char(']'), it.value());
        return;
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        for (const QVariant& element : value.toList())
            appendPairs(out, key + QStringLiteral("[]"), element);
        return;
    }
    if (!value.isValid() || value.isNull()) {
        out.append(escapedKey(key));
        return;
    }
    out.append(escapedKey(key) + '=' + percentEscapedQueryValue(valueText(value)));
}

// A quote or line break in a name would end the quoted string or the header line early, so these
// are replaced: a"b becomes "a%22b" with its outer quotes.
QByteArray quotedParameter(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

}  // namespace

QByteArray percentEscapedQueryValue(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

QByteArray queryStringFromParameters(const QVariantMap& parameters)
{
    QList<QByteArray> pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        appendPairs(pairs, it.key(), it.value());
    return pairs.join('&');
}

// Two random 32-bit numbers give 16 hex digits. number() drops leading zeros, so each half is
// padded: 0x1A2B becomes "00001A2B".
MultipartFormData::MultipartFormData()
    : m_boundary(QByteArrayLiteral("Boundary+") +
                 QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0').toUpper() +
                 QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0').toUpper())
{
}

// Takes the boundary as given; it must not occur inside the data of a part, because a receiver
// splits the body at it.
MultipartFormData::MultipartFormData(QByteArray boundary) : m_boundary(std::move(boundary)) {}

// Header values are written as they are, so callers quote them first. The blank line ends the
// part's header, and the line break after the body belongs to the next delimiter, not to the data.
void MultipartFormData::appendPartWithHeaders(const QList<QPair<QByteArray, QByteArray>>& headers,
                                              const QByteArray& body)
{
    m_data += "--" + m_boundary + "\r\n";
    for (const auto& [name, value] : headers)
        m_data += name + ": " + value + "\r\n";
    m_data += "\r\n";
    m_data += body;
    m_data += "\r\n";
    ++m_parts;
}

void MultipartFormData::appendPartWithFormData(const QByteArray& data, const QString& name)
{
    appendPartWithHeaders({{QByteArrayLiteral("Content-Disposition"), "form-data; name=" + quotedParameter(name)}},
                          data);
}

void MultipartFormData::appendPartWithFileData(const QByteArray& data, const QString& name,
                                               const QString& fileName, const QString& mimeType)
{
    QByteArray disposition = "form-data; name=" + quotedParameter(name);
    if (!fileName.isEmpty())
        disposition += "; filename=" + quotedParameter(fileName);
    QList<QPair<QByteArray, QByteArray>> headers{{QByteArrayLiteral("Content-Disposition"), disposition}};
    headers.append({QByteArrayLiteral("Content-Type"),
                    mimeType.isEmpty() ? QByteArrayLiteral("application/octet-stream") : mimeType.toUtf8()});
    appendPartWithHeaders(headers, data);
}

bool MultipartFormData::appendPartWithFileURL(const QString& filePath, const QString& name,
                                              const QString& fileName, const QString& mimeType)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    appendPartWithFileData(file.readAll(), name, fileName, mimeType);
    return true;
}

// The closing delimiter goes into a copy, so parts can still be appended after a call.
QByteArray MultipartFormData::body() const
{
    return m_data + "--" + m_boundary + "--\r\n";
}

QByteArray MultipartFormData::contentType() const
{
    return "multipart/form-data; boundary=" + m_boundary;
}

HTTPRequestSerializer::HTTPRequestSerializer()
{
    const DeviceProfile device = DeviceProfile::current();
    const QString agent = QStringLiteral("%1/%2 (%3; %4 %5; Scale/%6)")
                              .arg(Bundle::identifier(), Bundle::shortVersion(), device.model, device.systemName,
                                   device.systemVersion, QString::number(device.scale, 'f', 2));
    m_headers.append({QByteArrayLiteral("User-Agent"), agent.toUtf8()});
    // At most six languages, so the weights run from an implied 1 down to 0.5: three entries come
    // out as "x, y;q=0.9, z;q=0.8".
    QStringList languages = QLocale().uiLanguages().mid(0, 6);
    QByteArrayList weighted;
    for (int i = 0; i < languages.size(); ++i) {
        QByteArray entry = languages.at(i).toUtf8();
        if (i > 0)
            entry += ";q=" + QByteArray::number(1.0 - 0.1 * i, 'f', 1);
        weighted.append(entry);
    }
    if (!weighted.isEmpty())
        m_headers.append({QByteArrayLiteral("Accept-Language"), weighted.join(", ")});
}

HTTPRequestSerializer::~HTTPRequestSerializer() = default;

// Replaces a field whatever its case, keeping the spelling first used. This keeps the names
// distinct, which requestWithMethod relies on when it hands over the whole list.
void HTTPRequestSerializer::setValue(const QByteArray& value, const QByteArray& field)
{
    for (auto& header : m_headers) {
        if (header.first.compare(field, Qt::CaseInsensitive) == 0) {
            header.second = value;
            return;
        }
    }
    m_headers.append({field, value});
}

bool HTTPRequestSerializer::encodesParametersInURI(const QString& method)
{
    const QString upper = method.toUpper();
    return upper == QLatin1String("GET") || upper == QLatin1String("HEAD") || upper == QLatin1String("DELETE");
}

URLRequest HTTPRequestSerializer::requestWithMethod(const QString& method, const QString& urlString,
                                                    const QVariantMap& parameters) const
{
    // Clients ask for the same addresses again and again (pages, refreshes): the text
    // parsed last is not parsed again.
    if (urlString != m_lastUrlText || m_lastUrlText.isNull()) {
        // Written from a const method: calls on one serializer must not overlap across threads.
        m_lastUrl = QUrl(urlString);
        m_lastUrlText = urlString;
    }
    URLRequest request(m_lastUrl, method);
    // The encoder's names are already distinct: the list is shared, not rebuilt.
    request.setAllHTTPHeaderFields(m_headers);
    // Without parameters a POST gets neither a body nor a Content-Type from the encoder.
    if (parameters.isEmpty())
        return request;
    if (encodesParametersInURI(method)) {
        const QByteArray query = queryStringFromParameters(parameters);
        // Empty when the parameters hold nothing but empty maps or lists; the URL then gets no
        // stray separator.
        if (!query.isEmpty()) {
            const QUrl url = request.url();
            const QString separator = url.hasQuery() ? QStringLiteral("&") : QStringLiteral("?");
            QString text = url.toString(QUrl::FullyEncoded);
            // The query must stand before the fragment, so that is cut off and put back:
            // "/list?a=1#top" with b=2 becomes "/list?a=1&b=2#top".
            const int hash = text.indexOf(QLatin1Char('#'));
            const QString fragment = hash >= 0 ? text.mid(hash) : QString();
            if (hash >= 0)
                text.truncate(hash);
            request.setUrl(QUrl(text + separator + QString::fromLatin1(query) + fragment));
        }
        return request;
    }
    encodeBody(request, parameters);
    return request;
}

// A Content-Type set on the serializer beforehand wins over the default.
void HTTPRequestSerializer::encodeBody(URLRequest& request, const QVariantMap& parameters) const
{
    if (!request.hasHTTPHeaderField("Content-Type"))
        request.setValue(QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"), "Content-Type");
    request.setHTTPBody(queryStringFromParameters(parameters));
}

// Nesting, booleans and nulls stay JSON values here. Parameters of GET, HEAD and DELETE never get
// this far and follow the query rules.
void JSONRequestSerializer::encodeBody(URLRequest& request, const QVariantMap& parameters) const
{
    if (!request.hasHTTPHeaderField("Content-Type"))
        request.setValue(QByteArrayLiteral("application/json"), "Content-Type");
    request.setHTTPBody(QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));
}

URLRequest HTTPRequestSerializer::multipartFormRequestWithMethod(
    const QString& method, const QString& urlString, const QVariantMap& parameters,
    const std::function<void(MultipartFormData&)>& block) const
{
    // The empty map keeps the parameters out of the URL and body, even for a GET.
    URLRequest request = requestWithMethod(method, urlString, {});
    MultipartFormData form;
    QList<QByteArray> pairs;
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        appendPairs(pairs, it.key(), it.value());
    // Flattening gives parts the same names as a form body; the escaping is then undone, since
    // parts carry raw bytes: "a[b]=x%3Dy" becomes part a[b] with body x=y. A bare key gives an
    // empty part.
    for (const QByteArray& pair : pairs) {
        const int eq = pair.indexOf('=');
        const QString name = QUrl::fromPercentEncoding(eq < 0 ? pair : pair.left(eq));
        const QByteArray value = eq < 0 ? QByteArray() : QUrl::fromPercentEncoding(pair.mid(eq + 1)).toUtf8();
        form.appendPartWithFormData(value, name);
    }
    if (block)
        block(form);
    // Replaces any Content-Type among the default fields, because the receiver needs this form's
    // boundary. The body is assembled only after the block has added its parts.
    request.setValue(form.contentType(), "Content-Type");
    request.setHTTPBody(form.body());
    return request;
}

}  // namespace platform
