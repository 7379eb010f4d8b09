#pragma once
// The base of the three outside sign-on managers (WeChat, QQ, Weibo): the token and
// profile of the current sign-on, whether the outside app is installed and whether a
// token is held, and the reports to the sign-on coordinator. A manager runs one
// attempt at a time: a new attempt, or cancelAttempt(), makes every late answer of
// the earlier one (a hand-back, a reply) go unheard. Owned by the coordinator; main
// thread.

#include "account/KPSSOAuthModel.h"

#include "platform/net/Error.h"

#include <QObject>
#include <QString>

#include <optional>

struct KPShareItem;
class KPBaseManager;

class KPBaseManagerDelegate {
public:
    virtual ~KPBaseManagerDelegate() = default;
    // The outside app or library finished: no message means the manager now holds
    // token and profile; a message is the failure to tell the user.
    virtual void didAppReceiveWithResponse(KPBaseManager* manager, const std::optional<QString>& message) = 0;
    // The manager's own web exchange ended with the profile.
    virtual void didHttpResponse(KPBaseManager* manager) = 0;
    // The manager's own web exchange failed in transport.
    virtual void didHttpFailWithError(KPBaseManager* manager, const platform::Error& error) = 0;
};

class KPBaseManager : public QObject {
    Q_OBJECT
public:
    // Sign-on states of SSOLogin(): the outside app or library has taken over; the
    // app is missing and no token is held; the app is missing but a token is held.
    static constexpr quint64 kStateTakenOver = 0;
    static constexpr quint64 kStateNotInstalled = 1;
    static constexpr quint64 kStateTokenHeld = 2;

    explicit KPBaseManager(KPBaseManagerDelegate* delegate, QObject* parent = nullptr);
    ~KPBaseManager() override;

    [[nodiscard]] KPSSOAuthModel& oauth() { return m_oauth; }
    void setOauth(const KPSSOAuthModel& oauth) { m_oauth = oauth; }
    // Forgets the token and profile: after a sign-on ends and on log-out.
    void clearOauth() { m_oauth = KPSSOAuthModel(); }
    [[nodiscard]] KPBaseManagerDelegate* delegate() const { return m_delegate; }
    void setDelegate(KPBaseManagerDelegate* delegate) { m_delegate = delegate; }

    // Token and open id both non-empty.
    [[nodiscard]] bool isLogin() const;
    [[nodiscard]] quint64 checkClientState() const;
    // The outside app is installed.
    [[nodiscard]] virtual bool isReady() const;
    // Starts a sign-on attempt; answers a state above.
    virtual quint64 SSOLogin();
    // Hands a share to the library; true once it accepted the request.
    virtual bool shareMediaItem(const KPShareItem& item);
    // Exchanges an OAuth code for a token, then reads the profile.
    virtual void requestAccessTokenWithAuthorizeCode(const QString& code);
    // Ends the current attempt: nothing more is reported for it.
    virtual void cancelAttempt();

protected:
    // Starts a new attempt and answers its number.
    quint64 beginAttempt() { return ++m_attempt; }
    [[nodiscard]] quint64 attempt() const { return m_attempt; }
    [[nodiscard]] bool isCurrent(quint64 attempt) const { return attempt == m_attempt && m_pending; }
    void setPending(bool pending) { m_pending = pending; }
    [[nodiscard]] bool isPending() const { return m_pending; }
    // Reports that end the attempt.
    void reportReady();
    void reportFailure(const QString& message);
    void reportHttpResponse();
    void reportHttpFailure(const platform::Error& error);

private:
    KPSSOAuthModel m_oauth;
    KPBaseManagerDelegate* m_delegate = nullptr;
    quint64 m_attempt = 0;
    bool m_pending = false;
};
