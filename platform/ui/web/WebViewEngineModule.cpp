// The browser engine module: pages of Qt WebEngine behind the WebViewEngine interface.
// Built as a module of its own and loaded by WebViewEngine::shared() when the first
// web view is made; the platform library itself never links the engine.

#include "platform/net/Error.h"
#include "platform/ui/web/WebViewEngine.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>
#include <utility>

namespace {

using platform::WebViewEnginePage;
namespace URLError = platform::URLError;

WebViewEnginePage::Navigation navigation(QWebEnginePage::NavigationType type)
{
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebViewEnginePage::Navigation::LinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebViewEnginePage::Navigation::FormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebViewEnginePage::Navigation::BackForward;
    case QWebEnginePage::NavigationTypeReload: return WebViewEnginePage::Navigation::Reload;
    case QWebEnginePage::NavigationTypeRedirect: return WebViewEnginePage::Navigation::Redirect;
    default: return WebViewEnginePage::Navigation::Other;
    }
}

// The engine's network error numbers as the platform's URL error codes.
int urlErrorCode(QWebEngineLoadingInfo::ErrorDomain domain, int code)
{
    switch (domain) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return URLError::kBadServerResponse;
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return URLError::kCannotFindHost;
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        if (code == -201)
            return URLError::kServerCertificateHasBadDate;
        if (code == -202)
            return URLError::kServerCertificateHasUnknownRoot;
        return URLError::kServerCertificateUntrusted;
    default:
        break;
    }
    switch (code) {
    case -3: return URLError::kCancelled;                  // aborted
    case -7:                                               // timed out
    case -118: return URLError::kTimedOut;                 // connection timed out
    case -105:                                             // name not resolved
    case -137: return URLError::kCannotFindHost;           // name resolution failed
    case -102:                                             // refused
    case -104:                                             // failed
    case -108:                                             // address invalid
    case -109:                                             // address unreachable
    case -312: return URLError::kCannotConnectToHost;      // a port the engine never uses
    case -106: return URLError::kNotConnectedToInternet;
    case -107: return URLError::kSecureConnectionFailed;   // TLS handshake
    case -300: return URLError::kBadURL;
    case -301:
    case -302: return URLError::kUnsupportedURL;
    case -320: return URLError::kBadServerResponse;        // invalid response
    default: return URLError::kNetworkConnectionLost;      // closed, reset, empty reply and the rest
    }
}

// The engine trusts the system's authorities only. A certificate it finds of an unknown
// authority is accepted when the client's own trust (the system's authorities and those
// of KP_EXTRA_CA_FILE, as every request of the client) verifies it: a TLS handshake of
// Qt's own to the same host and port must verify and present that very certificate.
// Anything else is refused, as the engine would.
void checkWithClientTrust(QWebEngineCertificateError error, QObject* context)
{
    const QString caFile = qEnvironmentVariable("KP_EXTRA_CA_FILE");
    const QList<QSslCertificate> extra = caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile);
    const QUrl url = error.url();
    if (extra.isEmpty() || error.type() != QWebEngineCertificateError::CertificateAuthorityInvalid
        || !error.isOverridable() || error.certificateChain().isEmpty() || url.scheme() != QLatin1String("https")) {
        error.rejectCertificate();
        return;
    }
    error.defer();
    auto* socket = new QSslSocket(context);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(QSslConfiguration::systemCaCertificates() + extra);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    const QSslCertificate presented = error.certificateChain().constFirst();
    auto answered = std::make_shared<bool>(false);
    auto answer = [socket, error, answered](bool trusted) mutable {
        if (std::exchange(*answered, true))
            return;
        if (trusted)
            error.acceptCertificate();
        else
            error.rejectCertificate();
        socket->abort();
        socket->deleteLater();
    };
    QObject::connect(socket, &QSslSocket::encrypted, socket,
                     [socket, presented, answer]() mutable { answer(socket->peerCertificate() == presented); });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [answer](QAbstractSocket::SocketError) mutable {
        answer(false);
    });
    QTimer::singleShot(10000, socket, [answer]() mutable { answer(false); });
    socket->connectToHostEncrypted(url.host(), quint16(url.port(443)));
}

// Navigations go to the client; a page asking for a new window gets this one.
class ClientPage final : public QWebEnginePage {
public:
    ClientPage(QWebEngineProfile* profile, WebViewEnginePage::Client* client, QObject* parent)
        : QWebEnginePage(profile, parent), m_client(client)
    {
    }
    void detach() { m_client = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!m_client || !m_client->acceptNavigation)
            return false;
        return m_client->acceptNavigation(url, navigation(type), isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return m_client ? this : nullptr; }

private:
    WebViewEnginePage::Client* m_client;
};

class EnginePage final : public WebViewEnginePage {
public:
    EnginePage(QWebEngineProfile* profile, Client client) : m_client(std::move(client))
    {
        m_view = new QWebEngineView();
        m_page = new ClientPage(profile, &m_client, m_view);
        // Addresses of other schemes are never handed to the system's handlers.
        m_page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
        m_page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        // A phone shows no standing scroll bars.
        m_page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        // A page that fails shows the client's own failure view, never the engine's page.
        m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        m_view->setPage(m_page);
        QObject::connect(m_page, &QWebEnginePage::certificateError, m_view,
                         [view = m_view](const QWebEngineCertificateError& error) { checkWithClientTrust(error, view); });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_view, [this](const QWebEngineLoadingInfo& info) {
            if (m_detached || !m_client.loadingChanged)
                return;
            Loading loading;
            loading.url = info.url();
            loading.errorString = info.errorString();
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus: loading.status = Loading::Status::Started; break;
            case QWebEngineLoadingInfo::LoadStoppedStatus: loading.status = Loading::Status::Stopped; break;
            case QWebEngineLoadingInfo::LoadSucceededStatus: loading.status = Loading::Status::Succeeded; break;
            case QWebEngineLoadingInfo::LoadFailedStatus:
                loading.status = Loading::Status::Failed;
                loading.urlErrorCode = urlErrorCode(info.errorDomain(), info.errorCode());
                if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                    loading.httpStatus = info.errorCode();
                break;
            }
            m_client.loadingChanged(loading);
        });
    }
    // The widget may go first, with the window's view it lies in (a window closed with
    // the page open): then there is nothing left to stop or delete.
    ~EnginePage() override
    {
        detach();
        delete m_view;
    }

    QWidget* widget() const override { return m_view; }
    void* engineView() const override { return m_view; }
    QWidget* mouseTarget() const override
    {
        if (!m_view)
            return nullptr;
        QWidget* proxy = m_view->focusProxy();
        return proxy ? proxy : m_view;
    }
    void load(const QUrl& url, const QList<QPair<QByteArray, QByteArray>>& headers) override
    {
        if (!m_page)
            return;
        QWebEngineHttpRequest request(url);
        for (const auto& [name, value] : headers)
            request.setHeader(name, value);
        m_page->load(request);
    }
    void setHtml(const QString& html, const QUrl& baseUrl) override
    {
        if (m_page)
            m_page->setHtml(html, baseUrl);
    }
    QUrl url() const override { return m_page ? m_page->url() : QUrl(); }
    bool canGoBack() const override { return m_page && m_page->history()->canGoBack(); }
    bool canGoForward() const override { return m_page && m_page->history()->canGoForward(); }
    void goBack() override { trigger(QWebEnginePage::Back); }
    void goForward() override { trigger(QWebEnginePage::Forward); }
    void reload() override { trigger(QWebEnginePage::Reload); }
    void stop() override { trigger(QWebEnginePage::Stop); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result) override
    {
        if (!m_page)
            return;
        m_page->runJavaScript(script, [result = std::move(result)](const QVariant& value) {
            if (result)
                result(value);
        });
    }
    double zoomFactor() const override { return m_page ? m_page->zoomFactor() : 1.0; }
    void setZoomFactor(double factor) override
    {
        if (m_page)
            m_page->setZoomFactor(factor);
    }
    void detach() override
    {
        m_detached = true;
        if (m_page)
            m_page->detach();
    }

private:
    void trigger(QWebEnginePage::WebAction action)
    {
        if (m_page)
            m_page->triggerAction(action);
    }

    Client m_client;
    QPointer<QWebEngineView> m_view;  // owned (a widget has no place in the item tree)
    QPointer<ClientPage> m_page;      // owned by m_view
    bool m_detached = false;
};

class Engine final : public platform::WebViewEngine {
public:
    std::unique_ptr<WebViewEnginePage> makePage(WebViewEnginePage::Client client) override
    {
        return std::make_unique<EnginePage>(sharedProfile(), std::move(client));
    }
    void* profile() override { return sharedProfile(); }

private:
    QWebEngineProfile* sharedProfile()
    {
        if (!m_profile) {
            // Off the record: cookies, cache and storage stay in memory for this run.
            m_profile = new QWebEngineProfile(QCoreApplication::instance());
            m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
            m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        }
        return m_profile;
    }
    QPointer<QWebEngineProfile> m_profile;
};

}  // namespace

extern "C" Q_DECL_EXPORT platform::WebViewEngine* cinemaWebViewEngine()
{
    static Engine engine;
    return &engine;
}
