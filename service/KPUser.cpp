#include "service/KPUser.h"

#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPCacheManage.h"
#include "service/KPJson.h"
#include "service/KPPreferences.h"
#include "service/KPProxyProtocol.h"
#include "service/UIDeviceHardware.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/push/PushRegistrar.h"
#include "platform/security/Keychain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

constexpr char kTokenKey[] = "auth_token";
constexpr char kStorePassportKey[] = "PassportSandbox";

platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

// A copy that can be an identifier (this version's hexadecimal, an older one's with
// dashes); anything else in its place, which would go into every request's headers and
// name a folder, is not taken.
bool isDeviceUUIDCopy(const QString& text)
{
    const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z-]{1,64}$"));
    return pattern.match(text).hasMatch();
}

// The session's own requests accept exactly status 200.
bool isStatus200(const QJsonValue& reply)
{
    return reply.isObject() && KPJson::integer(reply.toObject(), QLatin1StringView("status")) == 200;
}

}  // namespace

KPUser::KPUser() = default;

KPUser::~KPUser() = default;

KPUser& KPUser::shareInstance()
{
    return platform::Services::get<KPUser>();
}

QString KPUser::deviceUUID()
{
    if (m_deviceUUID.isEmpty())
        m_deviceUUID = keychainItemForUUID();
    return m_deviceUUID;
}

QString KPUser::keychainItemForUUID()
{
    const QString service = QString::fromLatin1(kUUIDService);
    const QString account = QString::fromLatin1(kUUIDAccount);
    const QString copyKey = KPPreferences::kDeviceUUIDCopy.key();
    const std::optional<QByteArray> stored = platform::Keychain::passwordData(service, account);
    QString item = stored ? QString::fromUtf8(*stored) : QString();
    if (item.isEmpty()) {
        // Where the keychain cannot tell the identifier (its keyring missing this once),
        // the copy keeps the one this device has had; a new one is made only without it.
        item = defaults().stringForKey(copyKey);
        if (!isDeviceUUIDCopy(item))
            item = UIDeviceHardware::deviceUUID();
        if (stored) {
            platform::Keychain::setPassword(item, service, account);
        } else if (platform::Keychain::addPassword(item, service, account)
                   == platform::Keychain::AddStatus::Duplicate) {
            // Another launch stored one meanwhile: that one is the device's.
            const QString there = platform::Keychain::password(service, account);
            if (!there.isEmpty())
                item = there;
        }
    }
    if (defaults().stringForKey(copyKey) != item) {
        defaults().setValue(copyKey, item);
        defaults().synchronize();
    }
    return item;
}

// --- stored session

QString KPUser::savedUserInfoPath() const
{
    const QString key = KPPreferences::kLastUserId.key();
    if (!defaults().contains(key))
        return {};
    const QString last = defaults().stringForKey(key);
    const QString folder = last.isEmpty() ? KPCacheManage::deviceFolder() : KPCacheManage::usersFolderForPassport(last);
    return folder + QLatin1Char('/') + QLatin1String(kUserInfoFileName);
}

void KPUser::initializeUserInfo()
{
    std::shared_ptr<KPUserInfo> restored = resumeUserInfo();
    setUserInfo(restored ? restored : std::make_shared<KPUserInfo>());
    // A record archived with its secrets in it moves them to the keychain.
    if (restored && m_archiveHadSecrets)
        saveUserInfo();
}

std::shared_ptr<KPUserInfo> KPUser::resumeUserInfo()
{
    m_archiveHadSecrets = false;
    m_secretsUnread = false;
    m_restoreNotice.clear();
    QString path = savedUserInfoPath();
    if (path.isEmpty())
        path = lostSessionPath();
    m_restoredPath = path;
    if (path.isEmpty())
        return nullptr;
    bool hadSecrets = false;
    std::shared_ptr<KPUserInfo> info = readUserInfo(path, &hadSecrets);
    if (!info)
        return nullptr;
    m_archiveHadSecrets = hadSecrets;
    m_secretsAccount = info->passport;
    m_secretsUnread = info->authToken.isEmpty() && !info->passport.isEmpty()
                      && path != KPCacheManage::deviceFolder() + QLatin1Char('/') + QLatin1String(kUserInfoFileName);
    if (m_secretsUnread) {
        // A keyring that answers holds every item this device kept: the secrets are gone.
        // Otherwise they may only be out of reach, and come back at a start that has it.
        const bool lost = platform::Keychain::store() == platform::Keychain::Store::Keyring;
        m_restoreNotice = QString::fromUtf8(lost ? kSecretsLostText : kSecretsUnreadableText);
        // The sealed file that keeps them where the keyring cannot be asked may be what
        // stands in the way.
        QString why = lost ? QStringLiteral("the keyring holds none") : platform::Keychain::sealedFileProblem();
        if (why.isEmpty())
            why = QStringLiteral("the keyring cannot be asked");
        qWarning("session: the secrets of %s did not read (%s); signed out until they do, the stored session kept",
                 qPrintable(path), qPrintable(why));
    }
    return info;
}

std::shared_ptr<KPUserInfo> KPUser::readUserInfo(const QString& path, bool* hadSecrets) const
{
    const platform::KeyedArchive::Stored stored = platform::KeyedArchive::load(path);
    if (!stored.root)
        return nullptr;
    auto info = std::make_shared<KPUserInfo>(KPUserInfo::decode(*stored.root));
    *hadSecrets = !info->authToken.isEmpty() || !info->passport_sandbox.isNull();
    readSecrets(*info);
    return info;
}

QString KPUser::lostSessionPath()
{
    // The records of the users' folders, newest first: the one whose secrets the
    // keychain holds is the session last saved (a change of user or a log-out takes
    // the secrets of the one before). Without one the session was signed out, as a
    // blank record says as well as the device's own.
    const QDir users(platform::Paths::cachesFolder() + QStringLiteral("/Users"));
    QFileInfoList records;
    for (const QFileInfo& folder : users.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo record(folder.filePath() + QLatin1Char('/') + QLatin1String(kUserInfoFileName));
        if (record.isFile())
            records.append(record);
    }
    if (records.isEmpty())
        return {};
    std::sort(records.begin(), records.end(),
              [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() > b.lastModified(); });
    const QString key = KPPreferences::kLastUserId.key();
    for (const QFileInfo& record : records) {
        bool hadSecrets = false;
        const std::shared_ptr<KPUserInfo> info = readUserInfo(record.filePath(), &hadSecrets);
        if (!info || info->authToken.isEmpty()
            || KPCacheManage::usersFolderForPassport(info->passport) != record.path())
            continue;
        qWarning("session: the preferences had lost the last user; the session stored in %s is restored",
                 qPrintable(record.path()));
        defaults().setValue(key, info->passport);
        return record.filePath();
    }
    defaults().setValue(key, QStringLiteral(""));
    return {};
}

bool KPUser::saveUserInfo()
{
    return m_userInfo && store(*m_userInfo);
}

bool KPUser::installUserInfo(std::shared_ptr<KPUserInfo> userInfo)
{
    if (!userInfo || !store(*userInfo))
        return false;
    setUserInfo(std::move(userInfo));
    return true;
}

bool KPUser::store(const KPUserInfo& info)
{
    const bool login = !info.authToken.isEmpty();
    if (!login && m_secretsUnread && m_secretsAccount == info.passport)
        return false;
    const QString folder = login ? KPCacheManage::usersFolderForPassport(info.passport) : KPCacheManage::deviceFolder();
    KPCacheManage::createDirectoryPath(folder);
    const QString path = folder + QLatin1Char('/') + QLatin1String(kUserInfoFileName);
    // The keychain first: an archive rewritten without the secrets it still holds
    // must never be the only copy left when the keychain refused them.
    const bool secretsSaved = writeSecrets(info);
    if (!secretsSaved && m_archiveHadSecrets && path == m_restoredPath)
        return false;
    const bool archiveSaved = platform::KeyedArchive::write(path, info.encode());
    if (archiveSaved && path == m_restoredPath)
        m_archiveHadSecrets = false;
    if (!secretsSaved || !archiveSaved) {
        // "lastUserId" keeps naming the session last stored whole, whose secrets are
        // still there; a new account's secrets would belong to no stored session.
        if (secretsSaved && m_secretsAccount != info.passport)
            removeSecretsItem(info.passport);
        return false;
    }
    defaults().setValue(KPPreferences::kLastUserId.key(), login ? info.passport : QStringLiteral(""));
    defaults().synchronize();
    // The account replaced goes last: until now its session was the one to restore.
    if (m_secretsAccount && *m_secretsAccount != info.passport)
        removeSecretsItem(*m_secretsAccount);
    m_secretsAccount = info.passport;
    m_secretsUnread = false;
    m_restoreNotice.clear();
    return true;
}

bool KPUser::writeSecrets(const KPUserInfo& info)
{
    QJsonObject secrets;
    if (!info.authToken.isEmpty())
        secrets.insert(QLatin1String(kTokenKey), info.authToken);
    if (!info.passport_sandbox.isNull())
        secrets.insert(QLatin1String(kStorePassportKey), info.passport_sandbox);
    if (secrets.isEmpty())
        return removeSecretsItem(info.passport);
    return platform::Keychain::setPasswordData(QJsonDocument(secrets).toJson(QJsonDocument::Compact),
                                               QString::fromLatin1(kSessionService), info.passport);
}

bool KPUser::removeSecretsItem(const QString& passport)
{
    const QString service = QString::fromLatin1(kSessionService);
    // Deleting an item that is not there is no failure. It is asked for all the same: one
    // this launch cannot see (the keyring out of reach) is then removed when it can be.
    const bool there = platform::Keychain::passwordData(service, passport).has_value();
    return platform::Keychain::deletePassword(service, passport) || !there;
}

void KPUser::removeSecrets(const QString& passport)
{
    removeSecretsItem(passport);
    if (m_secretsAccount && *m_secretsAccount == passport)
        m_secretsAccount.reset();
}

void KPUser::readSecrets(KPUserInfo& info) const
{
    const std::optional<QByteArray> data =
        platform::Keychain::passwordData(QString::fromLatin1(kSessionService), info.passport);
    if (!data)
        return;
    const QJsonObject secrets = QJsonDocument::fromJson(*data).object();
    if (secrets.contains(QLatin1String(kTokenKey)))
        info.authToken = KPJson::text(secrets, QLatin1StringView(kTokenKey));
    if (secrets.contains(QLatin1String(kStorePassportKey)))
        info.passport_sandbox = KPJson::text(secrets, QLatin1StringView(kStorePassportKey));
}

bool KPUser::isLogin() const
{
    return m_userInfo && !m_userInfo->authToken.isEmpty();
}

void KPUser::logout()
{
    QFile::remove(KPCacheManage::shareInstance().usersPath() + QLatin1Char('/') + QLatin1String(kUserInfoFileName));
    // A session whose secrets did not read is still the one stored: it ends too.
    if (m_secretsUnread)
        QFile::remove(m_restoredPath);
    if (m_userInfo) {
        removeSecrets(m_userInfo->passport);
        KPAFDataSource::clearURLCacheForPassport(m_userInfo->passport);
    }
    m_secretsUnread = false;
    m_restoreNotice.clear();
    setUserInfo(std::make_shared<KPUserInfo>());
}

QString KPUser::takeRestoreNotice()
{
    return std::exchange(m_restoreNotice, QString());
}

void KPUser::setUserInfo(std::shared_ptr<KPUserInfo> userInfo)
{
    if (!userInfo)
        userInfo = std::make_shared<KPUserInfo>();
    std::shared_ptr<KPUserInfo> old = std::move(m_userInfo);
    m_userInfo = std::move(userInfo);
    emit userInfoChanged(old, m_userInfo);
}

void KPUser::setIsReviewStage(bool isReviewStage)
{
    if (m_isReviewStage == isReviewStage)
        return;
    m_isReviewStage = isReviewStage;
    emit isReviewStageChanged(isReviewStage);
}

// --- requests

KPAFDataSource* KPUser::client()
{
    return KPAFDataSource::transient(this);
}

void KPUser::checkIfInReviewStage(std::function<void()> inReview)
{
    // Held across the answer, so that the renewal it starts keeps the session unsettled.
    ++m_renewals;
    client()->GET(
        KPProxyProtocol::isReviewStageWithVersion(platform::Bundle::shortVersion()),
        [this, inReview = std::move(inReview)](platform::RequestOperation*, const QJsonValue& reply) {
            if (!isStatus200(reply)) {
                setIsReviewStage(false);
                emit reviewStageChecked(false);
                refreshTokenForServerWithBlock();
                renewalEnded();
                return;
            }
            const QJsonObject data = KPJson::object(reply.toObject(), QLatin1StringView("data"));
            setIsReviewStage(KPJson::flag(data, QLatin1StringView("approved")));
            emit reviewStageChecked(m_isReviewStage);
            if (!m_isReviewStage) {
                refreshTokenForServerWithBlock();
                renewalEnded();
                return;
            }
            if (inReview)
                inReview();
            renewalEnded();
        },
        [this](platform::RequestOperation*, const platform::Error&) {
            setIsReviewStage(false);
            emit reviewStageChecked(false);
            refreshTokenForServerWithBlock();
            renewalEnded();
        });
}

void KPUser::renewalEnded()
{
    if (m_renewals > 0 && --m_renewals == 0)
        emit sessionSettled();
}

void KPUser::refreshTokenForServerWithBlock(std::function<void(bool)> block)
{
    renewSession(std::move(block), 0);
}

void KPUser::renewSession(std::function<void(bool)> block, int attempt)
{
    if (!isLogin())
        return;
    const std::shared_ptr<KPUserInfo> sent = m_userInfo;
    const QVariantMap form{{QStringLiteral("passport"), sent->passport}, {QStringLiteral("auth_token"), sent->authToken}};
    ++m_renewals;
    client()->POST(
        KPProxyProtocol::userLoginToken(), form,
        [this, sent, block](platform::RequestOperation*, const QJsonValue& reply) {
            // Another session was installed meanwhile (log-out, log-in): the answer
            // is about a record that is gone.
            if (m_userInfo != sent) {
                if (block)
                    block(false);
                renewalEnded();
                return;
            }
            if (!isStatus200(reply)) {
                if (block)
                    block(false);
                else
                    logout();
                renewalEnded();
                return;
            }
            const QJsonValue data = reply.toObject().value(QLatin1String("data"));
            if (!data.isObject()) {
                // A renewal without a record renews nothing; the stored session stays.
                if (block)
                    block(false);
                renewalEnded();
                return;
            }
            auto renewed = std::make_shared<KPUserInfo>(data.toObject());
            renewed->passport_sandbox = sent->passport_sandbox;
            // Stored before anything can send the new token: once the service has seen
            // it, the old one ends, and a start must not find only that one. One that
            // cannot be stored is not used: the service keeps the old one until then.
            const bool stored = installUserInfo(renewed);
            if (!stored)
                qWarning("session: the renewed session could not be stored; the one stored stays in use");
            if (block)
                block(stored);
            renewalEnded();
        },
        [this, sent, retry = !block, attempt](platform::RequestOperation*, const platform::Error&) {
            if (retry)
                retryLostRenewal(sent, attempt);
            renewalEnded();
        });
}

void KPUser::retryLostRenewal(const std::shared_ptr<KPUserInfo>& sent, int attempt)
{
    // The answer may have been lost after the service renewed: it resends that answer
    // only for a few minutes, so the renewal is asked again well within them rather than
    // at the next start, which may come too late and sign the user out.
    static constexpr double kRetrySeconds[] = {10, 30, 60};
    if (attempt >= int(std::size(kRetrySeconds)))
        return;
    platform::Dispatch::after(kRetrySeconds[attempt], this, [this, sent, attempt] {
        if (m_userInfo == sent)
            renewSession({}, attempt + 1);
    });
}

// --- push

QString KPUser::deviceToken()
{
    if (!m_deviceToken.isEmpty())
        return m_deviceToken;
    m_deviceToken = defaults().stringForKey(KPPreferences::kDeviceToken.key());
    return m_deviceToken.isNull() ? QStringLiteral("") : m_deviceToken;
}

void KPUser::setDeviceToken(const QString& token)
{
    m_deviceToken = token;
    defaults().setValue(KPPreferences::kDeviceToken.key(), token);
    defaults().synchronize();
}

void KPUser::addDeviceToken(const QByteArray& token)
{
    QString text = platform::PushRegistrar::tokenDescription(token);
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].isSymbol())
        ++begin;
    while (end > begin && text[end - 1].isSymbol())
        --end;
    text = text.mid(begin, end - begin);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    setDeviceToken(text);
    KPAppSetting::setOpenPush(true);
    updateDeviceTokenWithPushIsOpen(true);
}

void KPUser::updateDeviceTokenWithPushIsOpen(bool isOpen)
{
    const QString token = deviceToken();
    if (token.isEmpty())
        return;
    const QString passport = m_userInfo ? m_userInfo->passport : QString();
    const QVariantMap body{
        {QStringLiteral("deviceToken"), token},
        {QStringLiteral("passport"), passport.isNull() ? QStringLiteral("") : passport},
        {QStringLiteral("poid"), QStringLiteral("2")},
        {QStringLiteral("appVersion"), platform::Bundle::shortVersion()},
        {QStringLiteral("plat"), QStringLiteral("0")},
        {QStringLiteral("channel"), QStringLiteral("0001")},
        {QStringLiteral("isRevPushMsg"), isOpen ? QStringLiteral("0") : QStringLiteral("1")},
    };
    client()->POSTJSON(KPProxyProtocol::push(), body, {}, {});
}

void KPUser::deleteDeviceToken()
{
    if (deviceToken().isEmpty())
        return;
    KPAppSetting::setOpenPush(false);
    updateDeviceTokenWithPushIsOpen(false);
}

#include "moc_KPUser.cpp"
