#include "platform/net/PlainHttpClient.h"

#include "platform/foundation/Dispatch.h"
#include "platform/net/NetworkSession.h"
#include "platform/net/RequestOperation.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace platform {

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

Error urlError(int code, const QUrl& url, int status = 0)
{
    Error error(QString::fromLatin1(ErrorDomain::kURL), code);
    error.setValue(QString::fromLatin1(ErrorKey::kFailingURL), url.toString());
    if (status != 0)
        error.setValue(QString::fromLatin1(ErrorKey::kStatusCode), status);
    return error;
}

}  // namespace

PlainHttpClient::PlainHttpClient(QObject* parent)
    : QObject(parent)
{
}

PlainHttpClient::~PlainHttpClient()
{
    cancelAll();
}

QByteArray PlainHttpClient::encodeForm(const Form& form)
{
    QByteArray body;
    for (const auto& [key, value] : form) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

QUrl PlainHttpClient::urlWithQuery(const QString& base, const Form& items)
{
    return QUrl(base + QLatin1Char('?') + QString::fromLatin1(encodeForm(items)), QUrl::StrictMode);
}

PlainHttpClient::Id PlainHttpClient::GET(const QUrl& url, Completion completion)
{
    return send(url, "GET", {}, std::move(completion));
}

PlainHttpClient::Id PlainHttpClient::POST(const QUrl& url, const Form& form, Completion completion)
{
    return send(url, "POST", encodeForm(form), std::move(completion));
}

PlainHttpClient::Id PlainHttpClient::send(const QUrl& url, const QByteArray& method, const QByteArray& body,
                                          Completion completion)
{
    const Id id = m_next++;
    if (!isWebScheme(url)) {
        m_replies[id] = Pending{nullptr, std::move(completion)};
        Dispatch::mainAsync(this, [this, id, url] {
            auto it = m_replies.find(id);
            if (it == m_replies.end())
                return;
            Completion done = std::move(it->second.completion);
            m_replies.erase(it);
            if (done)
                done({}, 0, urlError(URLError::kUnsupportedURL, url));
        });
        return id;
    }
    m_replies[id] = Pending{nullptr, std::move(completion)};
    // The trust is built off the main thread: the request leaves once it is there.
    NetworkSession::shared().withTrust(this, [this, id, url, method, body](const QSslConfiguration& trust) {
        auto it = m_replies.find(id);
        if (it == m_replies.end())
            return;
        NetworkSession& session = NetworkSession::shared();
        QNetworkRequest request(url);
        request.setSslConfiguration(trust);
        request.setTransferTimeout(m_timeoutMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = nullptr;
        if (method == "POST") {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
            reply = session.accessManager().post(request, body);
        } else {
            reply = session.accessManager().get(request);
        }
        it->second.reply = reply;
        connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    });
    return id;
}

void PlainHttpClient::finish(Id id)
{
    auto it = m_replies.find(id);
    if (it == m_replies.end())
        return;
    QPointer<QNetworkReply> reply = it->second.reply;
    Completion done = std::move(it->second.completion);
    m_replies.erase(it);
    if (!reply)
        return;
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Error error;
    if (status != 0 && (status < 200 || status > 299))
        error = urlError(URLError::kBadServerResponse, reply->url(), status);
    else if (reply->error() != QNetworkReply::NoError || status == 0)
        error = urlError(RequestOperation::urlErrorCode(reply->error(), {}), reply->url(), status);
    if (done)
        done(body, status, error);
}

void PlainHttpClient::cancel(Id id)
{
    auto it = m_replies.find(id);
    if (it == m_replies.end())
        return;
    QPointer<QNetworkReply> reply = it->second.reply;
    m_replies.erase(it);
    if (reply) {
        // abort() emits finished at once: forget the request first.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void PlainHttpClient::cancelAll()
{
    while (!m_replies.empty())
        cancel(m_replies.begin()->first);
}

}  // namespace platform

#include "moc_PlainHttpClient.cpp"
