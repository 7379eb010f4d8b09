#pragma once
// The session singleton of the process (a service of platform::Services): the
// device identifier, the current user record and whether a user is signed in, the
// review-stage flag, the push device token
// and its registration, and the token refresh that keeps a stored session valid.
// Main thread.
//
// Storage: the record (without its secrets) is a keyed archive "userInfo.plist" in
// the user's folder (KPCacheManage::usersPath()); "lastUserId" names that folder's
// passport, or is empty when the session was saved signed out (the device folder).
// The auth token and the review-stage store passport live in the keychain, in one
// item of the service "com.varn.video.session" whose account is the passport.

#include "service/KPUserInfo.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KPAFDataSource;

class KPUser : public QObject {
    Q_OBJECT
public:
    // Made by the services container; everyone else goes through shareInstance().
    KPUser();
    ~KPUser() override;

    [[nodiscard]] static KPUser& shareInstance();

    // Keychain item of the device identifier.
    static constexpr char kUUIDService[] = "com.varn.video";
    static constexpr char kUUIDAccount[] = "uuid";
    // Keychain service of the session's secrets (account: the passport).
    static constexpr char kSessionService[] = "com.varn.video.session";
    static constexpr char kUserInfoFileName[] = "userInfo.plist";
    // Why a stored session did not come back at this start, told once.
    static constexpr char kSecretsUnreadableText[] = "无法读取钥匙串，暂未登录\n钥匙串可用后重启即可恢复登录";
    static constexpr char kSecretsLostText[] = "登录信息已丢失，请重新登录";

    // The device identifier: 32 upper-case hexadecimal digits, the same for every
    // call of this process and, once stored, of every later launch.
    [[nodiscard]] QString deviceUUID();
    // Reads the keychain item. When it is missing or empty, the copy in the user
    // defaults takes its place, else a new identifier; either is stored in the item,
    // a missing one only added (Keychain::addPassword), so that one made while the
    // desktop's keyring could not be asked never replaces the keyring's. A failed
    // write is not reported: the identifier is still answered.
    [[nodiscard]] QString keychainItemForUUID();

    // Start-up: the restored record, or a blank one.
    void initializeUserInfo();
    // Persists the record: the secrets in the keychain, the archive, then "lastUserId";
    // the secrets of the account it replaces are removed last. True when both the
    // keychain and the archive took it; false without a record. "lastUserId" moves only
    // to a record stored whole, so a start never finds a session without its secrets.
    // While the restored archive still holds secrets from an older version, it is
    // rewritten only once the keychain has them. A signed-in user's record restored
    // without its secrets (the keyring not answering this launch) is not saved signed
    // out over that session: false, until a sign-in or a log-out.
    bool saveUserInfo();
    // A sign-in's record: stored as saveUserInfo() does, then installed. A record that
    // could not be stored is not installed, and what was stored stays as it was: false.
    [[nodiscard]] bool installUserInfo(std::shared_ptr<KPUserInfo> userInfo);
    // The last saved record, or null. A damaged archive is set aside
    // (platform::Paths::setAside), one that cannot be opened is left as it is; both
    // answer null. Without "lastUserId" (preferences lost or set aside as damaged) the
    // stored session is looked for in the users' folders, and "lastUserId" written
    // again when one is found.
    [[nodiscard]] std::shared_ptr<KPUserInfo> resumeUserInfo();
    // Where the last saved record is kept ("lastUserId" decides); empty without one.
    [[nodiscard]] QString savedUserInfoPath() const;

    [[nodiscard]] bool isLogin() const;
    // Local sign-out: removes the stored record and its secrets, installs a blank
    // record. Sends nothing; "lastUserId" stays.
    void logout();
    // Why the session stored last was restored signed out (its secrets did not read:
    // kSecretsUnreadableText while the keychain cannot reach them, kSecretsLostText when
    // it can and they are gone), once: empty afterwards, and when it was restored or a
    // sign-in or log-out came since.
    [[nodiscard]] QString takeRestoreNotice();

    // Asks the service whether this version is in store review, then calls inReview
    // (the review-stage rights' refresh, see KPRights) or renews the token. Once at
    // the end of start-up.
    void checkIfInReviewStage(std::function<void()> inReview = {});
    // Renews a signed-in session with the service. Status 200 stores the new record
    // (keeping the review-stage store passport), then installs it and answers YES (NO,
    // the old record kept, when it cannot be stored); another status answers NO, or
    // without a block signs out. A transport failure changes nothing and answers
    // nothing: the service honours the old token until the new one is first used or a
    // few minutes have passed, and a renewal asked again with it meanwhile is answered
    // with that same new token, the lost answer sent again. So a renewal without a block
    // whose answer was lost is asked again within those minutes (10, 40 and 100 s
    // later), and again at the next start. Past that time the old token is refused,
    // and that renewal signs out as any refusal.
    void refreshTokenForServerWithBlock(std::function<void(bool)> block = {});
    // Whether the session is being checked (the review stage asked, then the token
    // renewed) or renewed: a request sent now with the session's token may reach the
    // service after the token has been replaced. sessionSettled() says when it ends.
    [[nodiscard]] bool isRenewingSession() const { return m_renewals > 0; }

    // The push device token: cached, else user defaults, else "".
    [[nodiscard]] QString deviceToken();
    void setDeviceToken(const QString& token);
    // The platform hands over the token: stored as hexadecimal digits, push switched
    // on, registration sent.
    void addDeviceToken(const QByteArray& token);
    // Sends the registration of the known token with the push preference; nothing
    // without a token. The reply is not read.
    void updateDeviceTokenWithPushIsOpen(bool isOpen);
    // Push registration failed: with a known token, push off and the service told.
    void deleteDeviceToken();

    // Never null after initializeUserInfo(). Shared: a screen may change a field of
    // the current record in place (the profile editing does), which does not save it.
    [[nodiscard]] std::shared_ptr<KPUserInfo> userInfo() const { return m_userInfo; }
    void setUserInfo(std::shared_ptr<KPUserInfo> userInfo);
    [[nodiscard]] bool isReviewStage() const { return m_isReviewStage; }
    void setIsReviewStage(bool isReviewStage);

signals:
    // The record was replaced (log-in, log-out, refresh, restore).
    void userInfoChanged(std::shared_ptr<KPUserInfo> oldInfo, std::shared_ptr<KPUserInfo> newInfo);
    void isReviewStageChanged(bool isReviewStage);
    // The review-stage check has its answer (a failure counts as not in review).
    void reviewStageChecked(bool isReviewStage);
    // The last check or renewal out has ended, whatever it answered (after the new
    // record is installed).
    void sessionSettled();

private:
    [[nodiscard]] KPAFDataSource* client();
    bool store(const KPUserInfo& info);
    bool writeSecrets(const KPUserInfo& info);
    bool removeSecretsItem(const QString& passport);
    void removeSecrets(const QString& passport);
    void readSecrets(KPUserInfo& info) const;
    // The record at path with its secrets, or null; hadSecrets: the archive held some.
    [[nodiscard]] std::shared_ptr<KPUserInfo> readUserInfo(const QString& path, bool* hadSecrets) const;
    // Where the session last saved is kept when "lastUserId" is gone; empty without one.
    [[nodiscard]] QString lostSessionPath();
    void renewalEnded();
    // attempt: how many renewals of this record were lost before this one.
    void renewSession(std::function<void(bool)> block, int attempt);
    void retryLostRenewal(const std::shared_ptr<KPUserInfo>& sent, int attempt);

    QString m_deviceUUID;
    QString m_deviceToken;
    // The passport whose secrets the keychain holds for this session.
    std::optional<QString> m_secretsAccount;
    // The archive last restored, and whether it held secrets in the clear.
    QString m_restoredPath;
    bool m_archiveHadSecrets = false;
    // The record restored is a signed-in user's whose secrets did not read (a keyring
    // that could not be asked this launch): saving it signed out would end that session.
    bool m_secretsUnread = false;
    QString m_restoreNotice;
    bool m_isReviewStage = false;
    // Checks and renewals out (isRenewingSession).
    int m_renewals = 0;
    std::shared_ptr<KPUserInfo> m_userInfo;
};

Q_DECLARE_METATYPE(std::shared_ptr<KPUserInfo>)
