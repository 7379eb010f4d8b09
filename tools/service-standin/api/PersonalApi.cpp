// The web feedback page of the personal pages: a short form that names the passport
// it was opened for (the passport is shown as text, never as markup) and takes a text,
// which the stand-in prints on standard error ("service-standin: feedback from P: …")
// and answers with thanks. The profile edits, the avatar upload, the record lists, the
// purchase records, bought films and cards are served by the account and store areas.

#include "Router.h"

#include <QString>

#include <cstdio>

namespace {

using standin::Call;
using standin::Root;

// The longest feedback taken, in characters.
constexpr int kMaxFeedback = 500;

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// A client without a user sends an empty passport; earlier ones sent "(null)".
bool isGuest(const QString& passport)
{
    return passport.isEmpty() || passport == QLatin1String("(null)");
}

// body: what follows the heading.
std::string feedbackPage(const QString& body)
{
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width\"><title>意见反馈</title><style>"
               "html,body{margin:0;background:#111;color:#cbcbcb;font-family:'WenQuanYi Micro Hei',sans-serif}"
               "h1{margin:24px 20px 6px;font-size:22px;color:#c3a060}p{margin:0 20px 16px;font-size:13px;color:#8a8a8a}"
               "p.error{color:#e05a50}p.done{font-size:15px;color:#cbcbcb}"
               "textarea{display:block;box-sizing:border-box;margin:0 20px;width:calc(100% - 40px);height:160px;"
               "background:#222;color:#cbcbcb;"
               "border:1px solid #333;border-radius:6px;padding:4px;font-family:inherit;font-size:14px}"
               "button{display:block;margin:18px 20px;width:calc(100% - 40px);height:43px;border:0;border-radius:6px;"
               "background:#c3a060;color:#111;font-family:inherit;font-size:15px}"
               "</style></head><body><h1>意见反馈</h1>%1</body></html>")
        .arg(body)
        .toStdString();
}

std::string feedbackForm(const QString& passport, const QString& text = {}, const QString& error = {})
{
    const QString who = isGuest(passport) ? QStringLiteral("游客") : escaped(passport);
    QString body = QStringLiteral("<p>%1，您的意见是我们改进的动力</p>").arg(who);
    if (!error.isEmpty())
        body += QStringLiteral("<p class=\"error\">%1</p>").arg(escaped(error));
    body += QStringLiteral(
                "<form method=\"post\" action=\"/feedback\">"
                "<input type=\"hidden\" name=\"passport\" value=\"%1\">"
                "<textarea name=\"content\" maxlength=\"%2\" placeholder=\"请写下您的意见或建议\">%3</textarea>"
                "<button type=\"submit\">提交</button></form>")
                .arg(escaped(passport))
                .arg(kMaxFeedback)
                .arg(escaped(text));
    return feedbackPage(body);
}

void replyPage(Call& call, const std::string& html)
{
    call.res.set_header("Cache-Control", "no-store");
    call.res.set_content(html, "text/html; charset=utf-8");
}

// On one line, without the control characters a terminal would act on.
QString printable(const QString& text)
{
    QString line;
    for (const QChar c : text)
        line += c.category() == QChar::Other_Control ? QLatin1Char(' ') : c;
    return line;
}

}  // namespace

STANDIN_AREA(personal)
{
    router.add("GET", Root::Web, "feedback/?", [](Call& call) {
        replyPage(call, feedbackForm(QString::fromStdString(call.req.get_param_value("passport"))));
    });
    // Answered as pages of 200: the browser shows a failure of its own for any other.
    router.add("POST", Root::Web, "feedback/?", [](Call& call) {
        const QString passport = QString::fromStdString(call.req.get_param_value("passport"));
        const QString text = QString::fromStdString(call.req.get_param_value("content")).trimmed();
        if (text.isEmpty()) {
            replyPage(call, feedbackForm(passport, text, QStringLiteral("请写下您的意见后再提交")));
            return;
        }
        if (text.size() > kMaxFeedback) {
            replyPage(call, feedbackForm(passport, text, QStringLiteral("意见请不要超过%1字").arg(kMaxFeedback)));
            return;
        }
        std::fprintf(stderr, "service-standin: feedback from %s: %s\n",
                     printable(isGuest(passport) ? QStringLiteral("a guest") : passport).toUtf8().constData(),
                     printable(text).toUtf8().constData());
        std::fflush(stderr);
        replyPage(call, feedbackPage(QStringLiteral("<p class=\"done\">提交成功，感谢您的反馈！</p>"
                                                    "<p>我们会认真阅读每一条意见，并尽快改进。</p>")));
    });
}
