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

#include <QImage>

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

// Whether picture shows the help page: its background at the corners and its cards'
// colour somewhere.
bool showsHelpPage(const QImage& picture)
{
    const QRgb background = qRgb(0x1b, 0x1c, 0x22) & RGB_MASK;
    const QRgb card = qRgb(0x2c, 0x2e, 0x38) & RGB_MASK;
    const int right = picture.width() - 2;
    const int bottom = picture.height() - 2;
    for (const QPoint corner : {QPoint(1, 1), QPoint(right, 1), QPoint(1, bottom), QPoint(right, bottom)}) {
        if ((picture.pixel(corner) & RGB_MASK) != background)
            return false;
    }
    for (int y = 0; y < picture.height(); y += 3) {
        for (int x = 0; x < picture.width(); x += 3) {
            if ((picture.pixel(x, y) & RGB_MASK) == card)
                return true;
        }
    }
    return false;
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
        screens::expectPageDrawn(screen, showsHelpPage);
    });
    shots.shoot("web_page_failed", [](platform::Window*, KPNavigationController* nav) {
        auto* screen = new KPWebViewController(QStringLiteral("http://127.0.0.1:1/help"));
        screen->setBLeftBtnShowed(true);
        screen->setTitle(QStringLiteral("帮助"));
        nav->pushViewController(screen, false);
        screens::expectFailureView(screen);
    });
    shots.shoot("web_page_action_sheet", [](platform::Window*, KPNavigationController* nav) {
        auto* screen = new LocalPageScreen();
        screen->setBLeftBtnShowed(true);
        screen->setIsShowToolBar(true);
        nav->pushViewController(screen, false);
        screens::expectPageDrawn(screen, showsHelpPage);
        screen->actionButtonClicked();
        screens::expect(QStringLiteral("the action sheet"),
                        [] { return platform::ActionSheet::topSheet() != nullptr; });
        platform::TestDriver::settle();
    });
    shots.shoot("web_modal", [](platform::Window*, KPNavigationController* nav) {
        auto* modal = new KPModalWebViewController(QStringLiteral("http://127.0.0.1:1/feedback"));
        modal->setBarsTintColor(screens::kGold);
        KPWebViewController* browser = modal->webViewController();
        browser->setTitle(QStringLiteral("意见反馈"));
        nav->presentViewController(modal, false);
        screens::expectFailureView(browser);
    });
}
