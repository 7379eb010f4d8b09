// Simple web pages of the service's web host, for the in-app browser: three pages
// linking to each other, a page that fails with 500, a page that answers only after
// a wait, and a page with links of other schemes; and the pages the client opens
// itself: the registration and the fee agreements, and the account service's
// password page, on which a person sets a new password with a code sent to the
// account's phone number (printed as every SMS code is). Every request is recorded with
// its header fields like any other (GET /_control/requests?path=/pages/first).
//
// Links are blocks 280 x 80 CSS pixels, the first with its top at y 120 and each next
// one 100 below, so that a test can tap them at known points of a 320-point-wide page.

#include "Accounts.h"
#include "Router.h"

#include <QString>
#include <QStringList>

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

// A page of text: a heading and paragraphs, laid out for the phone's 320-point width.
std::string textPage(const QString& title, const QStringList& paragraphs, const QString& form = QString())
{
    QString html =
        QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\">"
            "<title>%1</title><style>"
            "html,body{margin:0;background:#1b1c22;color:#cbcbcb;"
            "font-family:'WenQuanYi Micro Hei',sans-serif}"
            "h1{margin:24px 20px 12px;font-size:22px;color:#c3a060}"
            "p{margin:0 20px 12px;font-size:14px;line-height:1.6}"
            "input{display:block;box-sizing:border-box;margin:8px 20px;width:calc(100% - 40px);height:40px;"
            "background:#2c2e38;color:#e6e6e6;border:1px solid #3a3c48;border-radius:6px;"
            "padding:0 10px;font-family:inherit;font-size:15px}"
            "button{display:block;margin:16px 20px;width:calc(100% - 40px);height:43px;border:0;border-radius:6px;"
            "background:#c3a060;color:#111;font-family:inherit;font-size:15px}"
            "button.quiet{margin-top:0;background:#2c2e38;color:#c3a060}"
            "p.error{color:#e05a50}"
            "</style></head><body><h1>%1</h1>")
            .arg(title);
    for (const QString& paragraph : paragraphs)
        html += QStringLiteral("<p>%1</p>").arg(paragraph);
    html += form + QStringLiteral("</body></html>");
    return html.toStdString();
}

void replyPage(Call& call, const std::string& body, int status = 200)
{
    call.res.status = status;
    call.res.set_header("Cache-Control", "no-store");
    call.res.set_content(body, "text/html; charset=utf-8");
}

QString field(const Call& call, const char* name)
{
    return QString::fromStdString(call.req.get_param_value(name)).trimmed();
}

// The password page's steps: the number to send a code to, then the code and the new
// password. A refusal shows its reason above the step again.
std::string numberStep(const QString& mobile, const QString& error = {})
{
    const QStringList paragraphs{
        QStringLiteral("请输入注册时使用的手机号，我们将发送短信验证码，帮助您重新设置密码。")};
    QString form = QStringLiteral(
                       "<form method=\"post\" action=\"/f/code\">"
                       "<input type=\"tel\" name=\"mobile\" maxlength=\"11\" placeholder=\"手机号\" value=\"%1\">"
                       "<button type=\"submit\">获取验证码</button></form>")
                       .arg(mobile.toHtmlEscaped());
    if (!error.isEmpty())
        form.prepend(QStringLiteral("<p class=\"error\">%1</p>").arg(error.toHtmlEscaped()));
    return textPage(QStringLiteral("找回密码"), paragraphs, form);
}

// code: the code entered before, kept when another field was refused.
std::string passwordStep(const QString& mobile, const QString& code = {}, const QString& error = {})
{
    const QString number = mobile.toHtmlEscaped();
    QString form = QStringLiteral(
                       "<form method=\"post\" action=\"/f/reset\">"
                       "<input type=\"hidden\" name=\"mobile\" value=\"%1\">"
                       "<input type=\"text\" name=\"code\" inputmode=\"numeric\" maxlength=\"6\" "
                       "placeholder=\"验证码\" value=\"%2\">"
                       "<input type=\"password\" name=\"password\" maxlength=\"20\" placeholder=\"新密码(6-20位)\">"
                       "<input type=\"password\" name=\"confirm\" maxlength=\"20\" placeholder=\"再次输入新密码\">"
                       "<button type=\"submit\">重设密码</button></form>"
                       "<form method=\"post\" action=\"/f/code\">"
                       "<input type=\"hidden\" name=\"mobile\" value=\"%1\">"
                       "<button type=\"submit\" class=\"quiet\">重新获取验证码</button></form>")
                       .arg(number, code.toHtmlEscaped());
    if (!error.isEmpty())
        form.prepend(QStringLiteral("<p class=\"error\">%1</p>").arg(error.toHtmlEscaped()));
    return textPage(QStringLiteral("找回密码"),
                    {QStringLiteral("验证码已发送至 %1，请输入验证码并设置新密码。").arg(number)}, form);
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

    // The pages the client opens itself.
    router.add("GET", Root::Web, "upload/clientapp/agreement\\.htm", [](Call& call) {
        replyPage(
            call,
            textPage(
                QStringLiteral("用户注册协议"),
                {QStringLiteral("欢迎使用栎川影院。注册即表示您同意本协议的全部内容。"),
                 QStringLiteral(
                     "一、账号：您应使用本人的手机号注册，并妥善保管密码；通过您的账号进行的操作视为您本人的操作。"),
                 QStringLiteral("二、内容：影片仅供您个人观看，不得录制、传播或用于商业用途。"),
                 QStringLiteral("三、隐私：我们仅为提供服务收集必要的信息，不会向第三方出售您的个人信息。"),
                 QStringLiteral("四、变更：协议如有修改，将在客户端内公告，修改后继续使用即视为接受。")}));
    });
    router.add("GET", Root::Web, "upload/store/mall/agreement\\.html", [](Call& call) {
        replyPage(
            call,
            textPage(
                QStringLiteral("栎川视频收费协议"),
                {QStringLiteral("本协议说明会员服务与影币的购买和使用。"),
                 QStringLiteral(
                     "一、会员：会员在有效期内可观看会员片库中的影片，有效期自购买成功时起算，到期后不自动续费。"),
                 QStringLiteral("二、影币：影币可用于兑换单片，兑换后的影片可在有效期内反复观看；影币不可提现或转让。"),
                 QStringLiteral("三、退款：已成功购买的会员和影币不予退款，法律另有规定的除外。"),
                 QStringLiteral("四、帮助：如遇扣费未到账，请通过“意见反馈”联系我们。")}));
    });
    // The account service's page for a forgotten password (its own web host). Its
    // answers are pages of 200: the browser shows a failure of its own for any other.
    router.add("GET", Root::Web, "f/?", [](Call& call) { replyPage(call, numberStep(QString())); });
    router.add("POST", Root::Web, "f/code/?", [](Call& call) {
        const QString mobile = field(call, "mobile");
        const QString refused = standin::accounts::sendPasswordCode(mobile);
        replyPage(call, refused.isEmpty() ? passwordStep(mobile) : numberStep(mobile, refused));
    });
    router.add("POST", Root::Web, "f/reset/?", [](Call& call) {
        const QString mobile = field(call, "mobile");
        const QString code = field(call, "code");
        const QString password = QString::fromStdString(call.req.get_param_value("password"));
        QString refused;
        if (password != QString::fromStdString(call.req.get_param_value("confirm")))
            refused = QStringLiteral("两次输入的密码不一致");
        else
            refused = standin::accounts::resetPassword(mobile, code, password);
        if (!refused.isEmpty()) {
            replyPage(call, passwordStep(mobile, code, refused));
            return;
        }
        replyPage(call, textPage(QStringLiteral("密码已重设"),
                                 {QStringLiteral("新密码已生效。请返回登录页，使用手机号 %1 和新密码登录。")
                                      .arg(mobile.toHtmlEscaped())}));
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
