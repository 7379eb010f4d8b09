#pragma once
// The in-app browser screen: its whole view is a web view that loads the request the
// screen was made with (plain, or carrying the common request headers of the HTTP
// client), a loading overlay while a page loads, the page's title when the caller set
// none, the status view on failure with a reload button, and back, forward, reload
// or stop and "open in the system browser" buttons. Only http and https pages are
// loaded. A delegate may watch and steer the loading. Main thread only.

#include "ui/KPViewController.h"

#include "platform/net/URLRequest.h"
#include "platform/ui/web/WebView.h"

#include <QPointer>
#include <QUrl>

namespace platform {
class BarButtonItem;
}

// Every message is optional; the defaults are what happens without a delegate.
class KPWebViewControllerDelegate {
public:
    virtual ~KPWebViewControllerDelegate() = default;
    // Whether the web view may load this request. Default: yes.
    virtual bool KPWebView_shouldStartLoadWithRequest_navigationType(
        platform::WebView* webView, const platform::URLRequest& request,
        platform::WebViewDelegate::NavigationType navigationType);
    virtual void KPWebViewDidStartLoad(platform::WebView* webView);
    virtual void KPWebViewDidFinishLoad(platform::WebView* webView);
    // True shows the status view for the error; false shows nothing. Default: true.
    virtual bool KPWebView_didFailLoadWithError(platform::WebView* webView, const platform::Error& error);
};

class KPWebViewController : public KPViewController, public platform::WebViewDelegate {
    Q_OBJECT
public:
    // A plain request for the address (an address that is no URL loads nothing).
    explicit KPWebViewController(const QString& address, QObject* parent = nullptr);
    explicit KPWebViewController(const QUrl& url, QObject* parent = nullptr);
    ~KPWebViewController() override;

    // A screen whose request carries the eleven common request headers, with the same
    // values as the HTTP client sends; only that request has them (and its reload by
    // the status view), not the pages followed from it, and only on the service's own
    // hosts: a redirect elsewhere, or from https to http, goes without them.
    [[nodiscard]] static KPWebViewController* initWithRequestHeaderWithURL(const QString& address,
                                                                          QObject* parent = nullptr);

    // Weak: the delegate outlives the screen or clears itself.
    [[nodiscard]] KPWebViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPWebViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The request given at creation (the name is the system's own spelling).
    [[nodiscard]] const platform::URLRequest& httpReqeust() const { return m_httpReqeust; }
    void setHttpReqeust(const platform::URLRequest& request) { m_httpReqeust = request; }
    [[nodiscard]] platform::WebView* webView();

    [[nodiscard]] platform::BarButtonItem* backBarButtonItem();
    [[nodiscard]] platform::BarButtonItem* forwardBarButtonItem();
    [[nodiscard]] platform::BarButtonItem* refreshBarButtonItem();
    [[nodiscard]] platform::BarButtonItem* stopBarButtonItem();
    [[nodiscard]] platform::BarButtonItem* actionBarButtonItem();

    // Show the navigation stack's toolbar on a phone; off unless set.
    [[nodiscard]] bool isShowToolBar() const { return m_isShowToolBar; }
    void setIsShowToolBar(bool show) { m_isShowToolBar = show; }

    // Loads a plain request for url; httpReqeust stays as it was.
    void loadURL(const QUrl& url);
    // True: the base screen's back button on the left; false: no left button.
    void setBLeftBtnShowed(bool showed);
    // Enables back and forward as the page's history allows and puts stop or reload
    // in the reload slot; on a phone into the toolbar items, on a tablet into the
    // navigation item's right-hand buttons.
    void updateToolbarItems();

    void goBackClicked(platform::BarButtonItem* sender = nullptr);
    void goForwardClicked(platform::BarButtonItem* sender = nullptr);
    void reloadClicked(platform::BarButtonItem* sender = nullptr);
    void stopClicked(platform::BarButtonItem* sender = nullptr);
    // The sheet offering to open the current page in the system browser.
    void actionButtonClicked(platform::BarButtonItem* sender = nullptr);
    void doneButtonClicked(platform::BarButtonItem* sender = nullptr);

    // Whether the device is a tablet (the toolbar's place and the rotations differ).
    [[nodiscard]] static bool isTablet();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void viewDidDisappear(bool animated) override;
    void didReceiveMemoryWarning() override;
    [[nodiscard]] bool shouldAutorotateToInterfaceOrientation(int orientation) const override;

    bool webViewShouldStartLoad(platform::WebView* webView, const platform::URLRequest& request,
                                NavigationType type) override;
    void webViewDidStartLoad(platform::WebView* webView) override;
    void webViewDidFinishLoad(platform::WebView* webView) override;
    void webViewDidShowPage(platform::WebView* webView) override;
    void webViewDidFailLoad(platform::WebView* webView, const platform::Error& error) override;

private:
    KPWebViewController(const platform::URLRequest& request, QObject* parent);
    void load(const platform::URLRequest& request);
    void setNetworkActivity(bool on);
    void hideLoadingOverPage();
    // Keeps the page clear of the translucent bar and toolbar lying over the view.
    void updatePageInsets();
    void dropButtons();

    KPWebViewControllerDelegate* m_delegate = nullptr;
    platform::URLRequest m_httpReqeust;
    QPointer<platform::WebView> m_webView;
    QPointer<platform::BarButtonItem> m_backItem;
    QPointer<platform::BarButtonItem> m_forwardItem;
    QPointer<platform::BarButtonItem> m_refreshItem;
    QPointer<platform::BarButtonItem> m_stopItem;
    QPointer<platform::BarButtonItem> m_actionItem;
    bool m_isShowToolBar = false;
    bool m_networkActivity = false;
};
