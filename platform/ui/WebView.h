#pragma once
// An in-app web page view: loads a request (with extra headers), asks its delegate
// before every navigation, reports start, finish and failure, and offers back,
// forward, reload and stop and the document title.
// This is the interface only: loading is a stand-in that records the request and
// starts nothing, until the engine-backed version replaces it. Tests drive it with
// finishLoad() and failLoad().

#include "platform/ui/View.h"

#include <QHash>
#include <QNetworkRequest>
#include <QUrl>

namespace platform {

class WebView;

class WebViewDelegate {
public:
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
    virtual ~WebViewDelegate() = default;
    // Default: yes.
    virtual bool webViewShouldStartLoad(WebView* webView, const QNetworkRequest& request, NavigationType type);
    virtual void webViewDidStartLoad(WebView* webView);
    virtual void webViewDidFinishLoad(WebView* webView);
    // code and message of the failure (the platform's URL error codes).
    virtual void webViewDidFailLoad(WebView* webView, int code, const QString& message);
};

class WebView : public View {
    Q_OBJECT
public:
    explicit WebView(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~WebView() override;

    void loadRequest(const QNetworkRequest& request);
    void loadHTMLString(const QString& html, const QUrl& baseUrl);
    [[nodiscard]] QNetworkRequest request() const { return m_request; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool canGoBack() const { return m_index > 0; }
    [[nodiscard]] bool canGoForward() const { return m_index + 1 < m_history.size(); }
    void goBack();
    void goForward();
    void reload();
    void stopLoading();
    // The result of a script; the stand-in answers "document.title" only.
    QString stringByEvaluatingJavaScript(const QString& script);
    [[nodiscard]] QString documentTitle() const { return m_title; }
    [[nodiscard]] bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    [[nodiscard]] WebViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }

    // Stand-in controls for tests.
    void finishLoad(const QString& title = {});
    void failLoad(int code, const QString& message);

private:
    bool startLoad(const QNetworkRequest& request, WebViewDelegate::NavigationType type, bool record);

    QNetworkRequest m_request;
    QList<QNetworkRequest> m_history;
    int m_index = -1;
    bool m_loading = false;
    QString m_title;
    bool m_scalesPageToFit = false;
    WebViewDelegate* m_delegate = nullptr;
};

}  // namespace platform
