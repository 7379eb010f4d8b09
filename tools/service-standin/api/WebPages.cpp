// Simple web pages of the service's web host, for the in-app browser: three pages
// linking to each other, a page that fails with 500, a page that answers only after
// a wait, and a page with links of other schemes. Every request is recorded with its
// header fields like any other (GET /_control/requests?path=/pages/first).
//
// Links are blocks 280 x 80 CSS pixels, the first with its top at y 120 and each next
// one 100 below, so that a test can tap them at known points of a 320-point-wide page.

#include "Router.h"

#include <QString>

#include <string>
#include <vector>

namespace {

using standin::Call;
using standin::Root;

struct Link {
    QString href;
    QString text;
};

std::string page(const QString& title, const QString& heading, const std::vector<Link>& links)
{
    QString html = QStringLiteral(
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\">"
                       "<title>%1</title><style>"
                       "html,body{margin:0;background:#1b1c22;color:#cbcbcb;"
                       "font-family:'WenQuanYi Micro Hei',sans-serif}"
                       "h1{position:absolute;left:20px;top:24px;margin:0;font-size:26px;color:#c3a060}"
                       "p.lead{position:absolute;left:20px;top:68px;margin:0;font-size:14px;color:#8a8a8a}"
                       "a{position:absolute;left:20px;width:280px;height:80px;line-height:80px;"
                       "text-align:center;border-radius:8px;background:#2c2e38;color:#e6e6e6;"
                       "text-decoration:none;font-size:18px}"
                       "</style></head><body><h1>%2</h1><p class=\"lead\">影院客户端的网页</p>")
                       .arg(title, heading);
    int top = 120;
    for (const Link& link : links) {
        html += QStringLiteral("<a href=\"%1\" style=\"top:%2px\">%3</a>").arg(link.href).arg(top).arg(link.text);
        top += 100;
    }
    html += QStringLiteral("</body></html>");
    return html.toStdString();
}

void replyPage(Call& call, const std::string& body, int status = 200)
{
    call.res.status = status;
    call.res.set_header("Cache-Control", "no-store");
    call.res.set_content(body, "text/html; charset=utf-8");
}

}  // namespace

STANDIN_AREA(webPages)
{
    router.add("GET", Root::Web, "pages/first/?", [](Call& call) {
        replyPage(call, page(QStringLiteral("第一页"), QStringLiteral("第一页"),
                             {{QStringLiteral("/pages/second"), QStringLiteral("下一页")},
                              {QStringLiteral("/pages/broken"), QStringLiteral("出错的页面")}}));
    });
    router.add("GET", Root::Web, "pages/second/?", [](Call& call) {
        replyPage(call, page(QStringLiteral("第二页"), QStringLiteral("第二页"),
                             {{QStringLiteral("/pages/third"), QStringLiteral("再下一页")},
                              {QStringLiteral("/pages/first"), QStringLiteral("回到第一页")}}));
    });
    router.add("GET", Root::Web, "pages/third/?", [](Call& call) {
        replyPage(call, page(QStringLiteral("第三页"), QStringLiteral("第三页"),
                             {{QStringLiteral("/pages/first"), QStringLiteral("回到第一页")}}));
    });
    // Links the browser must neither load nor hand to another application.
    router.add("GET", Root::Web, "pages/schemes/?", [](Call& call) {
        replyPage(call, page(QStringLiteral("其他链接"), QStringLiteral("其他链接"),
                             {{QStringLiteral("weixin://dl/moments"), QStringLiteral("打开微信")},
                              {QStringLiteral("file:///etc/passwd"), QStringLiteral("本地文件")}}));
    });
    router.add("GET", Root::Web, "pages/broken/?", [](Call& call) {
        replyPage(call, page(QStringLiteral("出错了"), QStringLiteral("服务器出错了"), {}), 500);
    });
    // ms: how long to wait before answering (30 s by default, at most standin::kMaxDelayMs);
    // ends at once when the stand-in stops.
    router.add(
        "GET", Root::Web, "pages/slow/?",
        [](Call& call) {
            const std::string asked = call.req.get_param_value("ms");
            standin::waitFor(asked.empty() ? 30000 : std::atoi(asked.c_str()));
            replyPage(call, page(QStringLiteral("慢的页面"), QStringLiteral("终于来了"), {}));
        },
        true);
}
