#include "platform/ui/WebView.h"

#include <QRegularExpression>

namespace platform {

bool WebViewDelegate::webViewShouldStartLoad(WebView*, const QNetworkRequest&, NavigationType)
{
    return true;
}
void WebViewDelegate::webViewDidStartLoad(WebView*) {}
void WebViewDelegate::webViewDidFinishLoad(WebView*) {}
void WebViewDelegate::webViewDidFailLoad(WebView*, int, const QString&) {}

WebView::WebView(const QRectF& frame, View* superview) : View(frame, superview)
{
    setBackgroundColor(Qt::white);
    setClipsToBounds(true);
}

WebView::~WebView() = default;

bool WebView::startLoad(const QNetworkRequest& request, WebViewDelegate::NavigationType type, bool record)
{
    if (m_delegate && !m_delegate->webViewShouldStartLoad(this, request, type))
        return false;
    m_request = request;
    if (record) {
        while (m_history.size() > m_index + 1)
            m_history.removeLast();
        m_history.append(request);
        m_index = int(m_history.size()) - 1;
    }
    m_loading = true;
    if (m_delegate)
        m_delegate->webViewDidStartLoad(this);
    return true;
}

void WebView::loadRequest(const QNetworkRequest& request)
{
    startLoad(request, WebViewDelegate::NavigationType::Other, true);
}

void WebView::loadHTMLString(const QString& html, const QUrl& baseUrl)
{
    if (!startLoad(QNetworkRequest(baseUrl), WebViewDelegate::NavigationType::Other, true))
        return;
    static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::DotMatchesEverythingOption);
    const auto match = title.match(html);
    finishLoad(match.hasMatch() ? match.captured(1).trimmed() : QString());
}

void WebView::goBack()
{
    if (!canGoBack())
        return;
    const QNetworkRequest r = m_history[m_index - 1];
    if (startLoad(r, WebViewDelegate::NavigationType::BackForward, false))
        --m_index;
}

void WebView::goForward()
{
    if (!canGoForward())
        return;
    const QNetworkRequest r = m_history[m_index + 1];
    if (startLoad(r, WebViewDelegate::NavigationType::BackForward, false))
        ++m_index;
}

void WebView::reload()
{
    if (m_index >= 0)
        startLoad(m_request, WebViewDelegate::NavigationType::Reload, false);
}

void WebView::stopLoading()
{
    m_loading = false;
}

QString WebView::stringByEvaluatingJavaScript(const QString& script)
{
    if (script.trimmed() == QLatin1String("document.title"))
        return m_title;
    return QString();
}

void WebView::finishLoad(const QString& title)
{
    if (!m_loading)
        return;
    m_loading = false;
    m_title = title;
    if (m_delegate)
        m_delegate->webViewDidFinishLoad(this);
}

void WebView::failLoad(int code, const QString& message)
{
    if (!m_loading)
        return;
    m_loading = false;
    if (m_delegate)
        m_delegate->webViewDidFailLoad(this, code, message);
}

}  // namespace platform
