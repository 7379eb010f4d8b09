// The in-app web page: a loaded page with the browser toolbar, a failed load with
// the status view, the "open in the system browser" sheet and the modal stack. The
// tool has no service stand-in: pages come from a local text, and the failed load
// asks for a port the engine refuses without connecting.

#include "Screens.h"

#include "ui/KPModalWebViewController.h"
#include "ui/KPWebViewController.h"

#include "platform/ui/TestDriver.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/web/WebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace {

const QString kHelpPage = QStringLiteral(
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>常见问题</title><style>"
    "body{margin:0;padding:18px 18px 60px;background:#1b1c22;color:#cbcbcb;"
    "font-family:'WenQuanYi Micro Hei',sans-serif;font-size:15px;line-height:1.6}"
    "h1{font-size:22px;color:#c3a060;margin:8px 0 14px}"
    "h2{font-size:16px;color:#e6e6e6;margin:18px 0 6px}"
    "p{margin:0;color:#9a9a9a}"
    ".card{background:#2c2e38;border-radius:8px;padding:12px 14px;margin-top:12px}"
    "a{color:#c3a060;text-decoration:none}"
    "</style></head><body>"
    "<h1>常见问题</h1>"
    "<div class=\"card\"><h2>如何开通会员？</h2>"
    "<p>在“我的”页面点击“开通会员”，选择套餐并完成支付，即可观看全部会员影片。</p></div>"
    "<div class=\"card\"><h2>观影券怎么使用？</h2>"
    "<p>在影片详情页点击“兑换”，每部影片消耗一张观影券，兑换后可在有效期内反复观看。</p></div>"
    "<div class=\"card\"><h2>播放卡顿怎么办？</h2>"
    "<p>请切换到较低的清晰度，或检查网络连接后重试。</p></div>"
    "<p style=\"margin-top:18px\"><a href=\"/feedback\">意见反馈 ›</a></p>"
    "</body></html>");

// A browser screen showing the local help page in place of its request.
class LocalPageScreen final : public KPWebViewController {
public:
    LocalPageScreen() : KPWebViewController(QUrl(QStringLiteral("http://127.0.0.1/help"))) {}
    void viewDidLoad() override
    {
        KPViewController::viewDidLoad();
        webView()->loadHTMLString(kHelpPage, QUrl(QStringLiteral("http://127.0.0.1/help")));
        updateToolbarItems();
    }
};

// Turns the event loop (real time) until done() or about ten seconds have passed.
void spinUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

// Waits for the page and for the picture the view draws of it.
void waitForPage(KPWebViewController* screen)
{
    platform::WebView* page = screen->webView();
    spinUntil([page] { return !page->isLoading() && !page->documentTitle().isEmpty(); });
    // The engine paints its frame shortly after the load ends.
    QElapsedTimer settle;
    settle.start();
    spinUntil([&settle] { return settle.elapsed() > 400; });
    page->updateSnapshot();
    platform::TestDriver::layoutAll();
}

}  // namespace

SCREENS_SET(web)
{
    // The engine refuses its sandbox to root (the tool runs as root in CI); it reads
    // this when the first page is made.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    shots.shoot("web_page", [](platform::Window*, KPNavigationController* nav) {
        auto* screen = new LocalPageScreen();
        screen->setBLeftBtnShowed(true);
        screen->setIsShowToolBar(true);
        nav->pushViewController(screen, false);
        waitForPage(screen);
    });
    shots.shoot("web_page_failed", [](platform::Window*, KPNavigationController* nav) {
        auto* screen = new KPWebViewController(QStringLiteral("http://127.0.0.1:1/help"));
        screen->setBLeftBtnShowed(true);
        screen->setTitle(QStringLiteral("帮助"));
        nav->pushViewController(screen, false);
        spinUntil([screen] { return screen->statusView() != nullptr; });
        platform::TestDriver::settle();
    });
    shots.shoot("web_page_action_sheet", [](platform::Window*, KPNavigationController* nav) {
        auto* screen = new LocalPageScreen();
        screen->setBLeftBtnShowed(true);
        screen->setIsShowToolBar(true);
        nav->pushViewController(screen, false);
        waitForPage(screen);
        screen->actionButtonClicked();
        platform::TestDriver::settle();
    });
    shots.shoot("web_modal", [](platform::Window*, KPNavigationController* nav) {
        auto* modal = new KPModalWebViewController(QStringLiteral("http://127.0.0.1:1/feedback"));
        modal->setBarsTintColor(screens::kGold);
        KPWebViewController* browser = modal->webViewController();
        browser->setTitle(QStringLiteral("意见反馈"));
        nav->presentViewController(modal, false);
        spinUntil([browser] { return browser->statusView() != nullptr; });
        platform::TestDriver::settle();
    });
}
