#pragma once
// The outside apps of the three sign-on services as this machine has them: a stand-in
// that tests script. Each service's app is installed or not; a request a client
// library hands to it is recorded and answered, on a later turn of the main loop, by
// opening the application with a hand-back URL (URLHandBack) that says what the user
// did: granted (with a code or a token), cancelled, denied, or the app failed. The
// answers can also be held and delivered later. One per process (a service of the
// container); main thread. Unlike a phone, nothing leaves the process: the "app" is
// this object. Which apps this machine has is read once, when it is made, from
// KP_OUTSIDE_APPS ("wechat", "qq", "weibo", separated by commas or blanks); without it
// none, and tests install them by hand.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <array>
#include <functional>

namespace platform::social {

enum class OutsideService { WeChat = 0, QQ = 1, Weibo = 2 };

// What the user does in the outside app for the next requests.
enum class Outcome { Grant, Cancel, Deny, Fail };

struct Script {
    Outcome outcome = Outcome::Grant;
    // The grant's material: WeChat hands back "code-<grant>", QQ and Weibo the token
    // "token-<grant>" of the user "openid-<grant>" (the stand-in service knows both).
    QString grant = QStringLiteral("1");
    // When not null, the state handed back instead of the request's own (a forged or
    // stale hand-back).
    QString state;
};

struct OutsideRequest {
    OutsideService service;
    QString kind;        // "auth", "message"
    QVariantMap fields;  // what the library sent (scope, state, scene, title, ...)
};

class OutsideApp final : public QObject {
    Q_OBJECT
public:
    OutsideApp();
    ~OutsideApp() override;

    static OutsideApp& shared();

    [[nodiscard]] bool isInstalled(OutsideService service) const;
    void setInstalled(OutsideService service, bool installed);
    [[nodiscard]] Script script(OutsideService service) const;
    void setScript(OutsideService service, const Script& script);

    // Holding: answers wait in a queue until deliverHeld() (tests of late reports).
    void setHoldAnswers(bool hold) { m_hold = hold; }
    // Hands back every held answer, oldest first; answers how many went.
    int deliverHeld();

    // The client libraries' side: records the request and schedules its answer, the
    // URL that answer(script) builds (none when it builds an empty URL).
    void receive(const OutsideRequest& request, const std::function<QUrl(const Script&)>& answer);

    [[nodiscard]] const QList<OutsideRequest>& requests() const { return m_requests; }
    // Every URL handed back so far and whether the application took it.
    struct HandBack {
        QUrl url;
        bool taken = false;
    };
    [[nodiscard]] const QList<HandBack>& handedBack() const { return m_handedBack; }

private:
    void handBack(const QUrl& url);

    std::array<bool, 3> m_installed{};
    std::array<Script, 3> m_scripts{};
    QList<OutsideRequest> m_requests;
    QList<QUrl> m_held;
    QList<HandBack> m_handedBack;
    bool m_hold = false;
};

// The application's side of "open with a URL": the application installs the one
// handler (its delegate's URL routing); open() answers what the handler answers, NO
// without one.
class URLHandBack final {
public:
    using Handler = std::function<bool(const QUrl& url)>;
    static void setHandler(Handler handler);
    [[nodiscard]] static bool hasHandler();
    static bool open(const QUrl& url);
};

// The query items of a hand-back URL, decoded (a repeated key keeps its first value).
[[nodiscard]] QVariantMap handBackItems(const QUrl& url);

}  // namespace platform::social
