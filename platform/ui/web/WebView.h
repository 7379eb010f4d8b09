#pragma once
// An in-app web page on the browser engine: loads a request (with extra header
// fields), asks its delegate before every page navigation, reports start, finish and
// failure with the platform's URL error codes, and offers back, forward, reload, stop
// and the document title. The web views share one engine profile that keeps nothing on
// disk, so cookies and storage last as long as the host runs. Main thread only.
//
// Differences from the phone:
// - The engine runs in the web host, a program of the client's own (WebViewEngine): the
//   first web view starts it, and it ends 50 s after the last one has gone (a page opened
//   again meanwhile finds it running), so the client itself never loads the engine.
// - With a display the page's window shows once its host has drawn the page in it at the
//   view's size (laid out at the view's full width, also while the view is pushed or
//   popped), and while the page lies still inside the window and its host answers: until
//   then (the host starting, the first load) the view itself shows, with the loading view
//   its screen puts over it, and while the page moves or its host is silent the view draws
//   the page's last picture in its place (webViewDidShowPage tells when the window shows).
//   A page shows once its host has drawn its first screen, also while its load goes on.
//   Where the view shows and its host answers, a page that has drawn nothing for tens of
//   seconds of its load fails as a load that timed out (URLError::kTimedOut), and one
//   loaded or drawn whose window has not shown within a few seconds fails as a page whose
//   host ended does (URLError::kResourceUnavailable), so that its screen offers to load it
//   again; either wait starts again while its host tells that it paints the page.
// - With a display the page is the host's window, lying in a native window of the
//   client's over the view's frame inside the window's graphics view, cut away where
//   other views lie above it (bars, overlays, sheets), and drawn at the window's scale
//   (laid out at the view's width in points, as offscreen). Offscreen the host draws the page
//   at the device scale in no window: touches on the view are passed to it, and the
//   view draws the page's last snapshot (updateSnapshot()) so that window pictures show
//   the content.
// - Only main-frame navigations reach the delegate. Addresses of schemes the engine
//   does not know are shown to the delegate and never loaded nor handed to the system.
// - A main-frame reply with an HTTP status of 400 or more fails the load with
//   URLError::kBadServerResponse (the page's own body is still shown).
// - A load that is stopped, or overtaken by another, fails with URLError::kCancelled.
// - A load that fails leaves the last page shown: the engine shows no error page of its
//   own. Certificates are checked with the client's trust, the system's authorities and
//   those of KP_EXTRA_CA_FILE, as every request of the client.
// - didFinishLoad comes once the document title is known (documentTitle()).
// - Pages asking for a new window load in this view.
// - Without a host (its program missing, or it ends, crashes or stops answering for a few
//   seconds) the page fails its load, or what it shows, with
//   URLError::kResourceUnavailable; its next load starts a new host. The client goes on.
// - isLoading() holds from the moment a load is handed to the engine, also while the host
//   starts, before webViewDidStartLoad.
// - With a display the page's window draws through OpenGL in the host, while the main
//   window keeps drawing in software.
// - A page's dialogs (alert, confirm, prompt) show over the view alone, as the kit's alert
//   view, so that the bars around it still take touches; the page's script waits for the
//   person's answer. A page out of sight asks nothing: its dialogs are dismissed at once.
//   A load, reload or move in the history, or the page's end, dismisses the one shown.

#include "platform/foundation/Clock.h"
#include "platform/net/Error.h"
#include "platform/net/URLRequest.h"
#include "platform/ui/views/View.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace platform {

namespace webhost {
enum class Navigation : quint8;
struct Dialog;
struct Loading;
}  // namespace webhost

class AlertView;
class WebView;
class WebViewEnginePage;

// The page's load, from the moment it is asked for until it shows or fails. What each
// state means (whether the view is loading, whether its page owes it a showing, and
// within how long) is its row of kPageLoads in WebView.cpp; Failed stays last.
enum class PageLoad {
    // Nothing asked for yet, or the last load was stopped.
    None,
    // Handed to the engine, whose host may still be starting.
    Asked,
    // Started, and nothing of it drawn yet.
    Loading,
    // Its first screen drawn while the load goes on.
    Drawing,
    // Ended well.
    Loaded,
    // Failed, or its page did not show: the failure shows, not the page's last picture.
    Failed,
};

class WebViewDelegate {
public:
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };
    virtual ~WebViewDelegate() = default;
    // Whether the view may load this request. Default: yes.
    virtual bool webViewShouldStartLoad(WebView* webView, const URLRequest& request, NavigationType type);
    virtual void webViewDidStartLoad(WebView* webView);
    virtual void webViewDidFinishLoad(WebView* webView);
    // The page shows from now on, also while its load goes on: with a display its window
    // (showsPage()); offscreen, once its first screen is drawn while its load goes on.
    virtual void webViewDidShowPage(WebView* webView);
    // error: domain ErrorDomain::kURL, a URLError code, the failing URL in userInfo.
    virtual void webViewDidFailLoad(WebView* webView, const Error& error);
};

class WebView : public View {
    Q_OBJECT
public:
    explicit WebView(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~WebView() override;

    // The request's header fields go with this one navigation only (its redirects
    // included), to requests on headerHosts(), and over https when the request is https;
    // links followed from the page are ordinary requests of the engine.
    void loadRequest(const URLRequest& request);
    // The addresses whose host and port may get loadRequest's header fields; empty: the
    // request's own.
    [[nodiscard]] const QList<QUrl>& headerHosts() const { return m_headerHosts; }
    void setHeaderHosts(const QList<QUrl>& hosts) { m_headerHosts = hosts; }
    // Shows html as if it came from baseUrl (links and the title work as usual).
    void loadHTMLString(const QString& html, const QUrl& baseUrl);
    // The main document's request: the one given when the page is the one loaded by
    // loadRequest, else a plain request for the page's address. Empty before any load.
    [[nodiscard]] URLRequest request() const;
    [[nodiscard]] bool isLoading() const;
    [[nodiscard]] PageLoad pageLoad() const { return m_load; }
    [[nodiscard]] bool canGoBack() const;
    [[nodiscard]] bool canGoForward() const;
    void goBack();
    void goForward();
    void reload();
    void stopLoading();

    // The title of the last document that finished loading ("" when it has none).
    [[nodiscard]] QString documentTitle() const { return m_documentTitle; }
    // Runs script in the page; result gets its value later (never after the view is gone).
    void evaluateJavaScript(const QString& script, std::function<void(const QVariant&)> result = {});

    // The page keeps clear of this much of the view's edges (bars lying over the view),
    // as the phone's automatic scroll-view insets do; the view shows its background there.
    [[nodiscard]] EdgeInsets pageInsets() const { return m_pageInsets; }
    void setPageInsets(const EdgeInsets& insets);

    // Kept for callers; pages always lay out at the view's width.
    [[nodiscard]] bool scalesPageToFit() const { return m_scalesPageToFit; }
    void setScalesPageToFit(bool on) { m_scalesPageToFit = on; }

    [[nodiscard]] WebViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(WebViewDelegate* delegate) { m_delegate = delegate; }

    // Grabs what the page shows now into the picture the view draws offscreen; also
    // done after every finished load. Returns the picture.
    QImage updateSnapshot();
    [[nodiscard]] QImage snapshot() const { return m_snapshot; }
    // Whether the page's own drawing shows in the view: offscreen, its snapshots, always;
    // with a display, while its window shows there.
    [[nodiscard]] bool showsPage() const;
    // With a display: whether the page's window shows in the view now.
    [[nodiscard]] bool showsPageWindow() const { return m_pageShown; }

    void setFrame(const QRectF& frame) override;
    void drawRect(QPainter* painter, const QRectF& rect) override;
    void touchesBegan(const Touch& touch) override;
    void touchesMoved(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool acceptNavigation(const QUrl& url, webhost::Navigation type, bool isMainFrame);
    void loadingChanged(const webhost::Loading& loading);
    void finishLoad(quint64 serial);
    // Asks the page's title for the load that last succeeded, one ask at a time: the engine
    // may tell of loads faster than its host answers, and each unanswered ask is held.
    void askTitle();
    void failLoad(const Error& error);
    [[nodiscard]] QRectF pageRect() const;
    void sendMouse(int type, const QPointF& viewPoint);
    void applyZoom();
    void scheduleWidgetSync();
    void syncWidget();
    // Keeps what the page's window shows on the display as the picture the view draws
    // while the window is hidden.
    void keepPicture();
    // Takes the page's window out of sight, at the size last placed.
    void park();
    // Whether the view or a view it lies in moves, fades or turns now.
    [[nodiscard]] bool isMoving() const;
    // Whether the page's window (offscreen, its drawing) is owed where the view shows, its
    // host answering, as its load's row says, and does not show: the page fails once it has
    // been owed too long.
    void owePage(bool owed);
    // The one place that changes the load's state.
    void setLoad(PageLoad load);
    // The host paints the page: what it owes is not late yet.
    void painted();
    // The host has drawn the page at the size placed.
    void drawn();
    void showDialog(const webhost::Dialog& dialog);
    // Takes the dialog shown away, unanswered.
    void endDialog();

    std::unique_ptr<WebViewEnginePage> m_page;
    WebViewDelegate* m_delegate = nullptr;
    URLRequest m_loadedRequest;        // the last request given to loadRequest
    QList<QUrl> m_headerHosts;
    QUrl m_approvedUrl;                // asked already by loadRequest
    bool m_approvedData = false;       // the data address loadHTMLString makes
    QUrl m_currentUrl;                 // of the load running now
    QUrl m_refusedUrl;                 // the engine still reports its start and stop
    PageLoad m_load = PageLoad::None;
    quint64 m_loadSerial = 0;
    std::weak_ptr<void> m_titleAsk;        // the ask out, while it is
    std::optional<quint64> m_titleWanted;  // the load whose title is to be asked
    QString m_documentTitle;
    bool m_scalesPageToFit = false;
    EdgeInsets m_pageInsets;
    QImage m_snapshot;
    bool m_syncScheduled = false;
    bool m_mouseDown = false;
    QPointer<QWidget> m_hostViewport;
    // With a display: what holds the page's window in the window's view.
    QPointer<QWidget> m_pageHost;
    QMetaObject::Connection m_sceneChanged;
    // With a display: where the page lay at the last sync (the viewport's pixels, whole)
    // and since when, and the part of it shown; whether its window shows; whether
    // m_snapshot holds its last picture, drawn under the window and in its place while it
    // is out of sight (not once a load failed); a sync owed once the page has lain still
    // a moment.
    QRect m_placed;
    QElapsedTimer m_placedSince;
    QRegion m_placedVisible;
    bool m_pageShown = false;
    bool m_pictureKept = false;
    bool m_restCheck = false;
    // Since when the page's window has been owed (on the platform's clock; -1: it is not),
    // a check of it due, and whether it has been owed too long once already.
    qint64 m_owedSinceMs = -1;
    Timer m_owedCheck;
    bool m_owedLate = false;
    // The page's dialog shown, and its number.
    QPointer<AlertView> m_dialog;
    qint64 m_dialogId = 0;
};

}  // namespace platform
