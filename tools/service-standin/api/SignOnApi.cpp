// The outside sign-on services' web APIs, on the web root of every listener (tests
// point the client's WeChat, Weibo and QQ roots at the HTTPS one). A grant "G" stands
// for one outside user: the code "code-G" exchanges for the token "token-G" of the
// user "openid-G", and only that pair reads the profile.
//
//   WeChat  GET  sns/oauth2/access_token?appid&secret&code&grant_type
//           GET  sns/userinfo?access_token&openid
//   Weibo   GET  oauth2/authorize?client_id&redirect_uri&state...   an HTML page whose
//                links lead to redirect_uri with "code=code-web" or "error=access_denied"
//           GET  oauth2/default.html                                 the redirect page
//           POST oauth2/access_token  (form: client_id, client_secret, grant_type,
//                                      redirect_uri, code)
//           GET  2/users/show.json?access_token&uid
//   QQ      GET  user/get_user_info?access_token&oauth_consumer_key&openid
//           GET  moc2/token?...&code   "access_token=…&expires_in=…"
//           GET  moc2/me?access_token  "openid=…"
//
// Test control under "/_control/signon/" (JSON in the body or in the query parameter "json"):
//   POST profile {"service": "wechat"|"weibo"|"qq", "grant", "profile": {...}}
//                fields merged into that user's profile reply
//   POST fault   {"path", "http", "body"}: the next request to path (after "/") gets
//                that HTTP status and body instead

#include "Router.h"

#include <QJsonDocument>
#include <QString>
#include <QUrl>

#include <map>

namespace {

using standin::Call;
using standin::Root;

QString qs(const std::string& text)
{
    // The length is passed explicitly, so a text with a zero byte inside is not cut short there.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// There is no mutex here, unlike in the search area's controls: the code relies on its handlers
// not running at the same time. A handler added so that it runs beside the others would need a
// lock around this state.
struct State {
    std::map<QString, QJsonObject> profiles;  // "service/grant" -> extra fields
    // Keyed by the request path without its leading slash, for example "sns/userinfo". The value
    // is the whole control request.
    std::map<std::string, QJsonObject> faults;
};

State& state()
{
    static State s;
    return s;
}

QString param(const Call& call, const char* name)
{
    return call.req.has_param(name) ? qs(call.req.get_param_value(name)) : QString();
}

// Answers with the stored fault for the path, if there is one, and returns true so that the
// handler stops. Handlers that use it call it first, so the fault comes even when the parameters
// are invalid. It is removed on use, and the following request gets the normal reply.
bool faulted(Call& call, const std::string& path)
{
    auto it = state().faults.find(path);
    if (it == state().faults.end())
        return false;
    // A copy is needed because erase() destroys the entry, while its status and body are read
    // afterwards.
    const QJsonObject fault = it->second;
    state().faults.erase(it);
    // Without a numeric "http" the status is 500. The body has to be given as a text; a JSON
    // object in its place would read as an empty string.
    call.res.status = fault.value(QStringLiteral("http")).toInt(500);
    call.res.set_content(fault.value(QStringLiteral("body")).toString().toStdString(), "application/json");
    return true;
}

// The grant behind a token/user pair, or null when they do not belong together.
QString grantOf(const QString& token, const QString& user)
{
    // "token-7" with "openid-7" gives "7", while "token-7" with "openid-8" gives a null string.
    // Nothing is looked up: the pair is judged by its text alone, so tokens need not have been
    // issued before and do not expire.
    const QString tokenPrefix = QStringLiteral("token-");
    const QString userPrefix = QStringLiteral("openid-");
    if (!token.startsWith(tokenPrefix) || !user.startsWith(userPrefix))
        return {};
    const QString grant = token.mid(tokenPrefix.size());
    // The bare prefixes "token-" and "openid-" agree with each other but name no grant, so the
    // empty case is refused separately.
    return !grant.isEmpty() && user.mid(userPrefix.size()) == grant ? grant : QString();
}

// "code-web" gives "web". A text without the prefix, or the prefix alone, gives a null string,
// which the callers treat as an invalid code.
QString grantOfCode(const QString& code)
{
    const QString prefix = QStringLiteral("code-");
    return code.startsWith(prefix) && code.size() > prefix.size() ? code.mid(prefix.size()) : QString();
}

// Lays the fields a test has set over the default profile. A field with the same name replaces the
// default, the identity included, and other names are added. The profile is taken by value, so the
// caller's object stays as it was.
QJsonObject withExtra(QJsonObject profile, const QString& service, const QString& grant)
{
    const auto it = state().profiles.find(service + QLatin1Char('/') + grant);
    if (it != state().profiles.end()) {
        for (auto field = it->second.begin(); field != it->second.end(); ++field)
            profile.insert(field.key(), field.value());
    }
    return profile;
}

// A control request's JSON: its body, or the query parameter "json".
QJsonObject body(const Call& call)
{
    // A JSON object in the body wins, and the query parameter is read only without one. If neither
    // can be parsed the result is an empty object, so callers see missing members rather than an
    // error.
    const QJsonValue json = standin::jsonBodyOf(call.req);
    if (json.isObject())
        return json.toObject();
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
}

// Built from the Host header, so picture addresses in a profile lead back to the host and port the
// client itself used.
QString origin(const Call& call)
{
    return qs(call.scheme) + QStringLiteral("://") + qs(call.req.get_header_value("Host"));
}

QString htmlEscaped(const QString& text)
{
    return text.toHtmlEscaped();
}

// The redirect address with the items appended to its query.
QString redirect(const QString& base, const QString& items)
{
    return base + (base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + items;
}

}  // namespace

STANDIN_AREA(signon)
{
    // Assigning a fresh State drops the profile fields and the unused faults together, and would
    // also cover members added later.
    router.onReset([] { state() = State(); });

    // --- WeChat

    router.add("GET", Root::Web, "sns/oauth2/access_token/?", [](Call& call) {
        if (faulted(call, "sns/oauth2/access_token"))
            return;
        const QString grant = grantOfCode(param(call, "code"));
        // The application's id and secret only have to be present; their values are not compared
        // with anything. The refusal is told by "errcode" in the JSON, with no HTTP status passed,
        // unlike Weibo's refusals.
        if (grant.isEmpty() || param(call, "appid").isEmpty() || param(call, "secret").isEmpty()) {
            standin::replyJson(call.res, QJsonObject{{QStringLiteral("errcode"), 40029},
                                                     {QStringLiteral("errmsg"), QStringLiteral("invalid code")}});
            return;
        }
        // The token and the openid carry the same grant, which is what makes grantOf() accept them
        // together at sns/userinfo. The lifetime is only reported; no handler here measures it.
        standin::replyJson(call.res, QJsonObject{{QStringLiteral("access_token"), QStringLiteral("token-") + grant},
                                                 {QStringLiteral("expires_in"), 7200},
                                                 {QStringLiteral("refresh_token"), QStringLiteral("refresh-") + grant},
                                                 {QStringLiteral("openid"), QStringLiteral("openid-") + grant},
                                                 {QStringLiteral("scope"), QStringLiteral("snsapi_userinfo")}});
    });

    router.add("GET", Root::Web, "sns/userinfo/?", [](Call& call) {
        if (faulted(call, "sns/userinfo"))
            return;
        // Both values must come from the same exchange: a valid token with another user's openid
        // is refused like an unknown token.
        const QString grant = grantOf(param(call, "access_token"), param(call, "openid"));
        if (grant.isEmpty()) {
            standin::replyJson(call.res, QJsonObject{{QStringLiteral("errcode"), 40001},
                                                     {QStringLiteral("errmsg"), QStringLiteral("invalid credential")}});
            return;
        }
        standin::replyJson(
            call.res,
            withExtra(QJsonObject{{QStringLiteral("openid"), QStringLiteral("openid-") + grant},
                                  {QStringLiteral("nickname"), QStringLiteral("微信用户") + grant},
                                  {QStringLiteral("sex"), 1},
                                  {QStringLiteral("province"), QStringLiteral("广东")},
                                  {QStringLiteral("city"), QStringLiteral("深圳")},
                                  {QStringLiteral("country"), QStringLiteral("中国")},
                                  {QStringLiteral("headimgurl"),
                                   origin(call) + QStringLiteral("/pictures/wx_") + grant + QStringLiteral("_132x132.jpg")},
                                  {QStringLiteral("unionid"), QStringLiteral("union-") + grant}},
                      QStringLiteral("wechat"), grant));
    });

    // --- Weibo

    router.add("GET", Root::Web, "oauth2/authorize/?", [](Call& call) {
        if (faulted(call, "oauth2/authorize"))
            return;
        const QString back = param(call, "redirect_uri");
        // param() returns the decoded state, so it is encoded again before it goes into the links.
        // A state "a&b" travels as "a%26b" and reaches the client whole instead of ending at the
        // "&".
        const QString stateText = QString::fromLatin1(QUrl::toPercentEncoding(param(call, "state")));
        // The fixed code fits grantOfCode(), so following this link leads to the grant "web", with
        // "token-web" and "openid-web" at the token exchange.
        const QString grant = redirect(back, QStringLiteral("code=code-web&state=") + stateText);
        const QString deny = redirect(back, QStringLiteral("error=access_denied&state=") + stateText);
        // Both links must go in through one arg() call with two arguments, which replaces the
        // markers in a single pass. With chained calls, an escape such as "%2F" in the first link
        // would be taken for the marker %2. The links are also HTML-escaped, because they stand
        // inside quoted attributes and contain "&".
        const QString page = QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>微博授权</title>"
            "<style>body{margin:0;background:#f4f4f4;font-family:'WenQuanYi Micro Hei',sans-serif}"
            "a{display:block;margin:24px 20px;padding:14px;text-align:center;border-radius:6px;"
            "text-decoration:none;font-size:17px}"
            ".ok{background:#e6162d;color:#fff}.no{background:#ddd;color:#333}"
            "p{margin:40px 20px 0;color:#333;font-size:16px}</style></head><body>"
            "<p>栎川影院 将获得你的公开信息（昵称、头像等）</p>"
            "<a class=\"ok\" href=\"%1\">授权</a><a class=\"no\" href=\"%2\">取消</a></body></html>")
                                 .arg(htmlEscaped(grant), htmlEscaped(deny));
        call.res.set_content(page.toStdString(), "text/html; charset=utf-8");
    });

    router.add("GET", Root::Web, "oauth2/default\\.html", [](Call& call) {
        call.res.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>授权完成</title></head>"
                             "<body>授权完成</body></html>",
                             "text/html; charset=utf-8");
    });

    router.add("POST", Root::Web, "oauth2/access_token/?", [](Call& call) {
        if (faulted(call, "oauth2/access_token"))
            return;
        // Here the code, a non-empty secret and the exact grant type are required; client_id and
        // redirect_uri are not looked at.
        const QString grant = grantOfCode(param(call, "code"));
        if (grant.isEmpty() || param(call, "client_secret").isEmpty()
            || param(call, "grant_type") != QLatin1String("authorization_code")) {
            standin::replyJson(call.res,
                               QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                           {QStringLiteral("error_code"), 21325},
                                           {QStringLiteral("error_description"), QStringLiteral("invalid code")}},
                               400);
            return;
        }
        // Weibo's name for the user is "uid", but its value has the same "openid-" form, so that
        // grantOf() serves all three services.
        standin::replyJson(call.res, QJsonObject{{QStringLiteral("access_token"), QStringLiteral("token-") + grant},
                                                 {QStringLiteral("expires_in"), 157679999},
                                                 {QStringLiteral("uid"), QStringLiteral("openid-") + grant}});
    });

    // The path is a regular expression, hence the escaped dot, while the fault key in the next
    // line is plain text and must be written without the backslash.
    router.add("GET", Root::Web, "2/users/show\\.json", [](Call& call) {
        if (faulted(call, "2/users/show.json"))
            return;
        const QString grant = grantOf(param(call, "access_token"), param(call, "uid"));
        if (grant.isEmpty()) {
            standin::replyJson(call.res,
                               QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_access_token")},
                                           {QStringLiteral("error_code"), 21332}},
                               400);
            return;
        }
        // The defaults are built anew for each request and then overlaid with the fields stored
        // under "weibo/" and the grant, so a changed test profile shows in the next reply.
        standin::replyJson(
            call.res,
            withExtra(QJsonObject{{QStringLiteral("idstr"), QStringLiteral("openid-") + grant},
                                  {QStringLiteral("name"), QStringLiteral("微博用户") + grant},
                                  {QStringLiteral("province"), QStringLiteral("11")},
                                  {QStringLiteral("city"), QStringLiteral("5")},
                                  {QStringLiteral("location"), QStringLiteral("北京 朝阳区")},
                                  {QStringLiteral("gender"), QStringLiteral("m")},
                                  {QStringLiteral("profile_image_url"),
                                   origin(call) + QStringLiteral("/pictures/wb_") + grant + QStringLiteral("_50x50.jpg")}},
                      QStringLiteral("weibo"), grant));
    });

    // --- QQ

    router.add("GET", Root::Web, "user/get_user_info/?", [](Call& call) {
        if (faulted(call, "user/get_user_info"))
            return;
        // Only the token and the openid are checked; oauth_consumer_key is not read.
        const QString grant = grantOf(param(call, "access_token"), param(call, "openid"));
        if (grant.isEmpty()) {
            standin::replyJson(call.res, QJsonObject{{QStringLiteral("ret"), 100016},
                                                     {QStringLiteral("msg"), QStringLiteral("access token check failed")}});
            return;
        }
        // Success is marked by "ret" 0 inside the JSON, while the refusal above carries a non-zero
        // "ret" and a message.
        standin::replyJson(
            call.res,
            withExtra(QJsonObject{{QStringLiteral("ret"), 0},
                                  {QStringLiteral("msg"), QString()},
                                  {QStringLiteral("nickname"), QStringLiteral("QQ用户") + grant},
                                  {QStringLiteral("gender"), QStringLiteral("男")},
                                  {QStringLiteral("province"), QStringLiteral("浙江")},
                                  {QStringLiteral("city"), QStringLiteral("杭州")},
                                  {QStringLiteral("figureurl_1"),
                                   origin(call) + QStringLiteral("/pictures/qq_") + grant + QStringLiteral("_50x50.jpg")}},
                      QStringLiteral("qq"), grant));
    });

    // First step of the QQ sign-on, answered as "name=value" text and not JSON. The reply has no
    // openid, so the client asks moc2/me for it: "code-7" gives "token-7", that gives "openid-7",
    // and the two together open user/get_user_info.
    router.add("GET", Root::Web, "moc2/token/?", [](Call& call) {
        const QString grant = grantOfCode(param(call, "code"));
        if (grant.isEmpty()) {
            call.res.status = 400;
            call.res.set_content("error=invalid_code", "text/plain");
            return;
        }
        call.res.set_content(QStringLiteral("access_token=token-%1&expires_in=7776000").arg(grant).toStdString(),
                             "text/plain");
    });

    router.add("GET", Root::Web, "moc2/me/?", [](Call& call) {
        const QString token = param(call, "access_token");
        if (!token.startsWith(QStringLiteral("token-"))) {
            call.res.status = 400;
            call.res.set_content("error=invalid_token", "text/plain");
            return;
        }
        // The 6 is the length of "token-", so the two must change together. For "token-7" the
        // reply is "openid=openid-7".
        call.res.set_content(QStringLiteral("openid=openid-%1").arg(token.mid(6)).toStdString(), "text/plain");
    });

    // --- test control

    router.add("POST", Root::Control, "signon/profile/?", [](Call& call) {
        const QJsonObject request = body(call);
        // The fields replace those stored earlier for the same user rather than being merged with
        // them, so a request without "profile" clears them. The service must be written exactly as
        // the profile handlers pass it: "wechat", "weibo" or "qq".
        state().profiles[request.value(QStringLiteral("service")).toString() + QLatin1Char('/')
                         + request.value(QStringLiteral("grant")).toString()] =
            request.value(QStringLiteral("profile")).toObject();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "signon/fault/?", [](Call& call) {
        const QJsonObject request = body(call);
        // One fault is held per path: a second one set before the first is used replaces it and
        // does not queue behind it.
        state().faults[request.value(QStringLiteral("path")).toString().toStdString()] = request;
        standin::replyJson(call.res, QJsonObject());
    });
}
