#pragma once
// The Weibo web sign-on page, shown when the Weibo app is missing: Weibo's
// authorization form in the in-app web page, which catches the OAuth redirect (only
// an address whose scheme, host, port and path equal the configured redirect page)
// instead of loading it and hands the whole URL to its delegate. Pushed by the
// sign-on coordinator; main thread.

#include "ui/KPWebViewController.h"

#include <QPointer>

class KPSSOViewControllerDelegate {
public:
    virtual ~KPSSOViewControllerDelegate() = default;
    virtual void webViewDidSucceedWithCode(const QString& url) = 0;
};

class KPSSOViewController final : public KPWebViewController, public KPWebViewControllerDelegate {
    Q_OBJECT
public:
    explicit KPSSOViewController(const QString& address, QObject* parent = nullptr);
    ~KPSSOViewController() override;

    // Weak: the coordinator lives for the whole process.
    [[nodiscard]] KPSSOViewControllerDelegate* adelegate() const { return m_adelegate; }
    void setAdelegate(KPSSOViewControllerDelegate* delegate) { m_adelegate = delegate; }
    [[nodiscard]] bool isSucceedCode() const { return m_isSucceedCode; }

    // Whether url is the OAuth redirect: the configured redirect page, whatever its query.
    [[nodiscard]] static bool isRedirect(const QUrl& url);

    void loadView() override;
    bool KPWebView_shouldStartLoadWithRequest_navigationType(
        platform::WebView* webView, const platform::URLRequest& request,
        platform::WebViewDelegate::NavigationType navigationType) override;
    bool KPWebView_didFailLoadWithError(platform::WebView* webView, const platform::Error& error) override;

private:
    KPSSOViewControllerDelegate* m_adelegate = nullptr;
    bool m_isSucceedCode = false;
};
