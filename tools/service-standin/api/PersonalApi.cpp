// The web feedback page of the personal pages: a short form that names the passport
// it was opened for (the passport is shown as text, never as markup). The profile
// edits, the avatar upload, the record lists, the purchase records, bought films and
// cards are served by the account and store areas.

#include "Router.h"

#include <QString>

namespace {

using standin::Call;
using standin::Root;

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

}  // namespace

STANDIN_AREA(personal)
{
    router.add("GET", Root::Web, "feedback/?", [](Call& call) {
        const QString passport = QString::fromStdString(call.req.get_param_value("passport"));
        // A client without a user sends its empty passport as "(null)".
        const bool guest = passport.isEmpty() || passport == QLatin1String("(null)");
        const QString who = guest ? QStringLiteral("游客") : escaped(passport);
        const QString html = QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=device-width\"><title>意见反馈</title><style>"
            "html,body{margin:0;background:#111;color:#cbcbcb;font-family:'WenQuanYi Micro Hei',sans-serif}"
            "h1{margin:24px 20px 6px;font-size:22px;color:#c3a060}p{margin:0 20px 16px;font-size:13px;color:#8a8a8a}"
            "textarea{display:block;box-sizing:border-box;margin:0 20px;width:calc(100% - 40px);height:160px;"
            "background:#222;color:#cbcbcb;"
            "border:1px solid #333;border-radius:6px;padding:4px;font-size:14px}"
            "button{display:block;margin:18px 20px;width:calc(100% - 40px);height:43px;border:0;border-radius:6px;"
            "background:#c3a060;color:#111;font-size:15px}"
            "</style></head><body><h1>意见反馈</h1><p>%1，您的意见是我们改进的动力</p>"
            "<textarea placeholder=\"请写下您的意见或建议\"></textarea><button>提交</button></body></html>")
                                 .arg(who);
        call.res.set_header("Cache-Control", "no-store");
        call.res.set_content(html.toStdString(), "text/html; charset=utf-8");
    });
}
