/*
 * Watches each page load of the sign-on form and compares its address with the configured redirect
 * page. A match sets m_isSucceedCode, goes to the delegate as a fully encoded URL and stops the
 * load, while other addresses load as usual. The page is its own web delegate, so the load and
 * failure callbacks arrive on the same object and share that flag.
 */
#include "account/KPSSOViewController.h"

#include "service/KPConfig.h"

namespace {

int portOf(const QUrl& url)
{
    // QUrl answers -1 when no port is written, so an https address without one equals the same
    // address with :443.
    if (url.port() != -1)
        return url.port();
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Scheme, host, port and path; the query does not count.
bool samePage(const QUrl& a, const QUrl& b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString pathA = a.path().isEmpty() ? QStringLiteral("/") : a.path();
    const QString pathB = b.path().isEmpty() ? QStringLiteral("/") : b.path();
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && portOf(a) == portOf(b) && pathA == pathB && a.userInfo().isEmpty();
}

}  // namespace

KPSSOViewController::KPSSOViewController(const QString& address, QObject* parent)
    : KPWebViewController(address, parent)
{
    setDelegate(this);
}

KPSSOViewController::~KPSSOViewController()
{
    setDelegate(nullptr);
}

bool KPSSOViewController::isRedirect(const QUrl& url)
{
    // The authorization names this page as its redirect: any other page, the
    // service's own home included, is one the form may load on its way.
    return samePage(url, QUrl(KPConfig::weiboRedirectUrl()));
}

void KPSSOViewController::loadView()
{
    KPWebViewController::loadView();
    setDelegate(this);
    createLeftButton();
}

bool KPSSOViewController::KPWebView_shouldStartLoadWithRequest_navigationType(
    platform::WebView*, const platform::URLRequest& request, platform::WebViewDelegate::NavigationType)
{
    if (!isRedirect(request.url()))
        return true;
    m_isSucceedCode = true;
    // With no delegate to take the code, the redirect page loads like any other, though the flag
    // is already set.
    if (!m_adelegate)
        return true;
    m_adelegate->webViewDidSucceedWithCode(request.url().toString(QUrl::FullyEncoded));
    return false;
}

bool KPSSOViewController::KPWebView_didFailLoadWithError(platform::WebView*, const platform::Error&)
{
    // Stopping the redirect can itself be reported as a failed load, so the answer changes to
    // false once the redirect was seen.
    return !m_isSucceedCode;
}

#include "moc_KPSSOViewController.cpp"
