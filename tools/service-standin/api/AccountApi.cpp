// The account side of the store API and the catalogue's version replies, with
// in-memory state: accounts, SMS codes, tokens, rights and review-stage rights,
// watch and follow records, follows, the big-screen QR confirmations and the card
// QR, the review-stage flag and the soft-version reply. The store area
// (StoreApi.cpp) serves the rights and reads this state through Accounts.h.
//
// Test control under "/_control/account/" (JSON in the body or in the query
// parameter "json"):
//   GET  sms?mobile=M                   {"code": the last SMS code sent to M}
//   POST accounts      (JSON)           an account: passport, pwd (plain), privileges,
//                                       and any profile field; answers its token. An
//                                       earlier account of that passport goes, with
//                                       its records and its bought films and orders
//   POST sandbox       (JSON)           {"passport", "privileges"}: review-stage rights
//   POST records       (JSON)           {"passport", "catalog", "videos"}: a record list
//                                       (catalog 1, watch records, also changes through
//                                       "film/history/add" and "film/history/delete")
//   POST review        (JSON)           {"approved": bool}
//   POST version       (JSON)           the whole reply of the soft-version request
//   POST qr            (JSON)           {"code", "first": data, "second": data}: the
//                                       "data" of the two confirmation replies
//   POST fault         (JSON)           {"path", "status", "statusText", "http"}: the
//                                       next request to path (after the root) gets
//                                       that envelope (or HTTP status) instead
//   POST expire        (JSON)           {"passport"}: every token of it stops working
//   GET  state?passport=P               the account as the service keeps it (profile,
//                                       password digest, rights, follows, the count of
//                                       its tokens and, in "sessions", the tokens)
//   POST cards         (JSON)           {"card_no", "privileges"}: a card the store
//                                       redeems once, granting those rights
//   POST share         (JSON)           {"type", "id", "data"}: the "data" of the share
//                                       text of that album (1) or topic (2)
//
// A renewal (user/login/token) rotates the token as services that rotate tokens do, with
// a narrow allowance for a lost answer: the token it replaced keeps working until the new
// one is first used or kReplacedTokenLifeMs has passed on the stand-in's clock (which
// POST /_control/clock moves), whichever comes first, so a client whose answer was lost,
// or that ended before it kept it, is still signed in with the old one meanwhile. A
// renewal asked again with the replaced token in that time gets the same new token again
// (the lost answer, sent again), never another one: an old token renews once, not
// forever, and never ends the new one. A sign-out ends every token of its session, the
// replaced one and its replacement alike.
//
// Sign-on with an outside token (user/login/sso): the outside services' stand-in
// (SignOnApi.cpp) issues the token "token-G" for the user "openid-G"; a pair that does
// not match is refused. The account's passport is "<provider>_<openid>".

#include "Accounts.h"
#include "Catalogue.h"
#include "Router.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using standin::Call;
using standin::Root;

QString qs(const std::string& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A new password's length, in characters.
constexpr int kMinPassword = 6;
constexpr int kMaxPassword = 20;
// How long a token a renewal replaced keeps working while the new one is unused, on the
// stand-in's clock: a client's time to ask again for an answer it lost.
constexpr qint64 kReplacedTokenLifeMs = 2 * 60 * 1000;

struct Account {
    QJsonObject profile;  // every field of the user record but the token
    QString passwordMd5;
    QJsonArray privileges;
    std::set<QString> follows;
    std::map<int, QJsonArray> records;  // by catalog
};

// A renewal's token not used yet: the token it replaced, which works until then or until
// `until` (ms on the stand-in's clock).
struct Renewal {
    QString replaced;
    qint64 until = 0;
};

struct State {
    std::map<QString, Account> accounts;  // by passport
    std::map<QString, QString> smsCodes;  // by mobile
    std::map<QString, QString> tokens;    // token -> passport
    std::map<QString, Renewal> renewals;  // by the renewal's token
    std::map<QString, QJsonArray> sandboxRights;
    std::map<QString, QJsonObject> qr;  // code -> {"first", "second"}
    std::map<QString, QJsonArray> cards;  // card number -> rights it grants
    std::set<QString> usedCards;
    std::map<QString, QJsonObject> shares;  // "type/id" -> share text data
    std::map<QString, QString> bindings;    // store passport -> account
    std::map<std::string, QJsonObject> faults;
    std::map<QString, QByteArray> avatars;  // MD5 of the bytes -> the uploaded picture
    bool approved = false;
    QJsonObject versionReply;
    int nextUid = 1000;
    std::string privateKeyPem;
};

State& state()
{
    static State s;
    return s;
}

void resetState()
{
    std::string key = std::move(state().privateKeyPem);
    state() = State();
    state().privateKeyPem = std::move(key);
}

QString param(const Call& call, const char* name)
{
    if (call.req.has_param(name))
        return qs(call.req.get_param_value(name));
    if (call.req.has_file(name))
        return qs(call.req.get_file_value(name).content);
    return {};
}

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString newToken()
{
    return QString::number(QRandomGenerator::global()->generate64(), 16)
        + QString::number(QRandomGenerator::global()->generate64(), 16);
}

// An injected fault for this path, used once.
bool faulted(Call& call, const std::string& path)
{
    auto it = state().faults.find(path);
    if (it == state().faults.end())
        return false;
    const QJsonObject fault = it->second;
    state().faults.erase(it);
    const int http = fault.value(QStringLiteral("http")).toInt(200);
    if (http != 200) {
        standin::replyEnvelope(call.res, http, QStringLiteral("failure"), QJsonObject(), http);
        return true;
    }
    standin::replyEnvelope(call.res, fault.value(QStringLiteral("status")).toInt(500),
                           fault.value(QStringLiteral("statusText")).toString(), fault.value(QStringLiteral("data")));
    return true;
}

// Ends the replaced tokens whose time is over.
void endOverdueReplacedTokens()
{
    const qint64 now = standin::nowMs();
    std::erase_if(state().renewals, [now](const auto& renewal) {
        if (renewal.second.until > now)
            return false;
        state().tokens.erase(renewal.second.replaced);
        return true;
    });
}

// The passport a valid token belongs to, when it matches the passport sent. The first
// use of a renewal's token ends the token it replaced.
std::optional<QString> signedIn(const QString& passport, const QString& token)
{
    endOverdueReplacedTokens();
    auto it = state().tokens.find(token);
    if (token.isEmpty() || it == state().tokens.end() || it->second != passport)
        return std::nullopt;
    if (!state().accounts.count(passport))
        return std::nullopt;
    if (auto renewal = state().renewals.find(token); renewal != state().renewals.end()) {
        state().tokens.erase(renewal->second.replaced);
        state().renewals.erase(renewal);
    }
    return passport;
}

// A renewal one of whose tokens has ended: the other ends with it, as the two are one
// session.
void forgetEndedRenewals()
{
    std::erase_if(state().renewals, [](const auto& renewal) {
        if (state().tokens.count(renewal.first) && state().tokens.count(renewal.second.replaced))
            return false;
        state().tokens.erase(renewal.first);
        state().tokens.erase(renewal.second.replaced);
        return true;
    });
}

// Ends a session: the token, and the one it replaced or the one that replaces it.
void endSession(const QString& token)
{
    state().tokens.erase(token);
    forgetEndedRenewals();
}

void replyUnauthorized(Call& call)
{
    standin::replyEnvelope(call.res, 401, QStringLiteral("登录已过期，请重新登录"), QJsonObject());
}

QString originOf(const Call& call)
{
    return qs(call.scheme) + QStringLiteral("://") + qs(call.req.get_header_value("Host"));
}

// A picture of this stand-in's (an uploaded avatar, a sign-on's profile picture) is
// named with the port of the run that made it; a later run listens on other ports and
// serves it on its own.
QString onThisRun(const Call& call, const QString& address)
{
    const QUrl url(address);
    const QUrl here(::originOf(call));
    const bool ours =
        url.host() == here.host()
        && (url.path().startsWith(QLatin1String("/pictures/")) || url.path().startsWith(QLatin1String("/avatars/")));
    if (!ours || url.port() == here.port())
        return address;
    QUrl moved = url;
    moved.setScheme(here.scheme());
    moved.setPort(here.port());
    return moved.toString();
}

QJsonObject userRecord(const Call& call, const QString& passport, const QString& token)
{
    const Account& account = state().accounts.at(passport);
    QJsonObject data = account.profile;
    if (data.contains(QStringLiteral("smallimg")))
        data.insert(QStringLiteral("smallimg"), onThisRun(call, data.value(QStringLiteral("smallimg")).toString()));
    data.insert(QStringLiteral("passport"), passport);
    data.insert(QStringLiteral("auth_token"), token);
    data.insert(QStringLiteral("expire_in"), 2592000);
    data.insert(QStringLiteral("privileges"), account.privileges);
    return data;
}

QString startSession(const QString& passport)
{
    const QString token = newToken();
    state().tokens[token] = passport;
    return token;
}

Account& makeAccount(const QString& passport, const QString& mobile)
{
    Account& account = state().accounts[passport];
    account.profile = QJsonObject{{QStringLiteral("uid"), QString::number(state().nextUid++)},
                                  {QStringLiteral("mobile"), mobile},
                                  {QStringLiteral("nickname"), passport},
                                  {QStringLiteral("email"), QString()},
                                  {QStringLiteral("gender"), QStringLiteral("0")},
                                  {QStringLiteral("birthday"), QString()},
                                  {QStringLiteral("smallimg"), QString()},
                                  {QStringLiteral("utype"), QStringLiteral("1")}};
    return account;
}

// RSA PKCS #1 v1.5 in blocks of the key's size, with the service's private key.
std::optional<QByteArray> decryptPassword(const QString& base64)
{
    const QByteArray cipher = QByteArray::fromBase64(base64.toLatin1());
    const std::string& pem = state().privateKeyPem;
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), int(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr, EVP_PKEY_free);
    if (!key || cipher.isEmpty())
        return std::nullopt;
    const int block = EVP_PKEY_get_size(key.get());
    if (block <= 0 || cipher.size() % block != 0)
        return std::nullopt;
    QByteArray plain;
    for (qsizetype at = 0; at < cipher.size(); at += block) {
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                        EVP_PKEY_CTX_free);
        if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
            return std::nullopt;
        size_t length = size_t(block);
        QByteArray out(block, '\0');
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                             reinterpret_cast<const unsigned char*>(cipher.constData() + at), size_t(block)) <= 0)
            return std::nullopt;
        plain.append(out.constData(), qsizetype(length));
    }
    return plain;
}

// No phone gets it: whoever signs up or sets a new password reads it here.
void sendCode(const QString& mobile)
{
    const QString code = QString::number(100000 + QRandomGenerator::global()->bounded(900000));
    state().smsCodes[mobile] = code;
    std::fprintf(stderr, "service-standin: SMS to %s: code %s\n", qPrintable(mobile), qPrintable(code));
    std::fflush(stderr);
}

bool isMobile(const QString& text)
{
    if (text.size() != 11 || !text.startsWith(QLatin1Char('1')))
        return false;
    for (QChar c : text) {
        if (!c.isDigit())
            return false;
    }
    return true;
}

QJsonObject albumEntry(const QString& aid)
{
    return QJsonObject{{QStringLiteral("aid"), aid},
                       {QStringLiteral("vid"), QString()},
                       {QStringLiteral("name"), QStringLiteral("影片%1").arg(aid)},
                       {QStringLiteral("episode_count"), 1},
                       {QStringLiteral("imdb_score"), 7.5},
                       {QStringLiteral("year"), QStringLiteral("2014")},
                       {QStringLiteral("horz_image_240x135"), QString()},
                       {QStringLiteral("categories"), QJsonArray{QJsonObject{{QStringLiteral("id"), 1},
                                                                             {QStringLiteral("name"), QStringLiteral("剧情")}}}}};
}

QJsonArray recordsOf(Account& account, int catalog)
{
    if (catalog != 2)
        return account.records[catalog];
    // Follows listed newest first, after any list a test set.
    QJsonArray list = account.records[2];
    for (auto it = account.follows.rbegin(); it != account.follows.rend(); ++it)
        list.append(albumEntry(*it));
    return list;
}

// "[1,2]" or "[1]" -> the ids.
QStringList idsOf(const QString& text)
{
    QString inner = text.trimmed();
    if (inner.startsWith(QLatin1Char('[')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char(']')))
        inner.chop(1);
    QStringList ids;
    for (const QString& part : inner.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        QString id = part.trimmed();
        id.remove(QLatin1Char('"'));
        if (!id.isEmpty())
            ids << id;
    }
    return ids;
}

// A control request's JSON: its body, or the query parameter "json".
QJsonObject body(const Call& call)
{
    const QJsonValue json = standin::jsonBodyOf(call.req);
    if (json.isObject())
        return json.toObject();
    return QJsonDocument::fromJson(QByteArray::fromStdString(call.req.get_param_value("json"))).object();
}

// A watch record as the record list shows it, with the album's name and pictures and
// when its position was saved (ms since 1970).
QJsonObject historyEntry(const Call& call, const QString& aid, const QString& vid, const QString& seconds,
                         qint64 updateTime)
{
    QJsonObject entry = albumEntry(aid);
    entry.insert(QStringLiteral("vid"), vid);
    entry.insert(QStringLiteral("episode_time_position"), seconds);
    entry.insert(QStringLiteral("update_time"), QString::number(updateTime));
    if (const std::optional<QJsonObject> album = standin::album(call, aid)) {
        for (const char* key : {"name", "imdb_score", "year", "categories", "horz_image_240x135",
                                "vert_image_240x330", "episode_count", "series_id", "top_category_id"})
            entry.insert(QLatin1String(key), album->value(QLatin1String(key)));
        entry.insert(QStringLiteral("episode_time_length"), album->value(QStringLiteral("runtime_sec")));
    }
    return entry;
}

// What the service keeps for its users across runs (--state-file): accounts with
// their records, sessions, rights, cards and avatars. Test controls (faults, scripted
// replies, the review stage) and SMS codes last one run.
QJsonObject keptState()
{
    QJsonObject accounts;
    for (const auto& [passport, account] : state().accounts) {
        QJsonArray follows;
        for (const QString& id : account.follows)
            follows.append(id);
        QJsonObject records;
        for (const auto& [catalog, list] : account.records)
            records.insert(QString::number(catalog), list);
        accounts.insert(passport, QJsonObject{{QStringLiteral("profile"), account.profile},
                                              {QStringLiteral("passwordMd5"), account.passwordMd5},
                                              {QStringLiteral("privileges"), account.privileges},
                                              {QStringLiteral("follows"), follows},
                                              {QStringLiteral("records"), records}});
    }
    QJsonObject tokens;
    for (const auto& [token, passport] : state().tokens)
        tokens.insert(token, passport);
    QJsonObject renewals;
    for (const auto& [renewed, renewal] : state().renewals)
        renewals.insert(renewed, QJsonObject{{QStringLiteral("replaced"), renewal.replaced},
                                             {QStringLiteral("until"), renewal.until}});
    QJsonObject sandboxRights;
    for (const auto& [passport, rights] : state().sandboxRights)
        sandboxRights.insert(passport, rights);
    QJsonObject cards;
    for (const auto& [card, rights] : state().cards)
        cards.insert(card, rights);
    QJsonObject avatars;
    for (const auto& [hash, picture] : state().avatars)
        avatars.insert(hash, QString::fromLatin1(picture.toBase64()));
    return QJsonObject{{QStringLiteral("accounts"), accounts},
                       {QStringLiteral("tokens"), tokens},
                       {QStringLiteral("renewals"), renewals},
                       {QStringLiteral("sandboxRights"), sandboxRights},
                       {QStringLiteral("cards"), cards},
                       {QStringLiteral("avatars"), avatars},
                       {QStringLiteral("nextUid"), state().nextUid}};
}

void loadKept(const QJsonObject& kept)
{
    const QJsonObject accounts = kept.value(QStringLiteral("accounts")).toObject();
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        Account& account = state().accounts[it.key()];
        account.profile = entry.value(QStringLiteral("profile")).toObject();
        account.passwordMd5 = entry.value(QStringLiteral("passwordMd5")).toString();
        account.privileges = entry.value(QStringLiteral("privileges")).toArray();
        for (const QJsonValue& id : entry.value(QStringLiteral("follows")).toArray())
            account.follows.insert(id.toString());
        const QJsonObject records = entry.value(QStringLiteral("records")).toObject();
        for (auto record = records.begin(); record != records.end(); ++record)
            account.records[record.key().toInt()] = record.value().toArray();
    }
    const QJsonObject tokens = kept.value(QStringLiteral("tokens")).toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        state().tokens[it.key()] = it.value().toString();
    // A state written before the replaced tokens' time ran names the replaced token
    // alone: its time starts now.
    const QJsonObject renewals = kept.value(QStringLiteral("renewals")).toObject();
    for (auto it = renewals.begin(); it != renewals.end(); ++it) {
        Renewal& renewal = state().renewals[it.key()];
        if (it.value().isString()) {
            renewal = Renewal{it.value().toString(), standin::nowMs() + kReplacedTokenLifeMs};
            continue;
        }
        const QJsonObject entry = it.value().toObject();
        renewal.replaced = entry.value(QStringLiteral("replaced")).toString();
        renewal.until =
            std::min(entry.value(QStringLiteral("until")).toInteger(), standin::nowMs() + kReplacedTokenLifeMs);
    }
    forgetEndedRenewals();
    endOverdueReplacedTokens();
    const QJsonObject sandboxRights = kept.value(QStringLiteral("sandboxRights")).toObject();
    for (auto it = sandboxRights.begin(); it != sandboxRights.end(); ++it)
        state().sandboxRights[it.key()] = it.value().toArray();
    const QJsonObject cards = kept.value(QStringLiteral("cards")).toObject();
    for (auto it = cards.begin(); it != cards.end(); ++it)
        state().cards[it.key()] = it.value().toArray();
    const QJsonObject avatars = kept.value(QStringLiteral("avatars")).toObject();
    for (auto it = avatars.begin(); it != avatars.end(); ++it)
        state().avatars[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    // Never a uid given before.
    state().nextUid = std::max(state().nextUid, kept.value(QStringLiteral("nextUid")).toInt());
}

}  // namespace

namespace standin::accounts {

bool signedIn(const QString& passport, const QString& token)
{
    return ::signedIn(passport, token).has_value();
}

bool exists(const QString& passport)
{
    return state().accounts.count(passport) != 0;
}

QJsonArray privileges(const QString& passport)
{
    const auto it = state().accounts.find(passport);
    return it == state().accounts.end() ? QJsonArray() : it->second.privileges;
}

void setPrivileges(const QString& passport, const QJsonArray& privileges)
{
    const auto it = state().accounts.find(passport);
    if (it != state().accounts.end())
        it->second.privileges = privileges;
}

QJsonArray sandboxRights(const QString& passport)
{
    const auto it = state().sandboxRights.find(passport);
    return it == state().sandboxRights.end() ? QJsonArray() : it->second;
}

void setSandboxRights(const QString& passport, const QJsonArray& rights)
{
    state().sandboxRights[passport] = rights;
}

bool reviewApproved()
{
    return state().approved;
}

std::optional<QJsonArray> cardRights(const QString& card)
{
    const auto it = state().cards.find(card);
    if (it == state().cards.end())
        return std::nullopt;
    return it->second;
}

bool faulted(Call& call, const std::string& path)
{
    return ::faulted(call, path);
}

QJsonArray watchRecords(const QString& passport)
{
    const auto it = state().accounts.find(passport);
    return it == state().accounts.end() ? QJsonArray() : recordsOf(it->second, 1);
}

QStringList followedAlbums(const QString& passport)
{
    const auto it = state().accounts.find(passport);
    QStringList ids;
    if (it != state().accounts.end()) {
        for (auto id = it->second.follows.rbegin(); id != it->second.follows.rend(); ++id)
            ids.append(*id);
    }
    return ids;
}

QString sendPasswordCode(const QString& mobile)
{
    if (!isMobile(mobile))
        return QStringLiteral("请输入正确的手机号");
    if (!state().accounts.count(mobile))
        return QStringLiteral("该手机号尚未注册");
    sendCode(mobile);
    return {};
}

QString resetPassword(const QString& mobile, const QString& code, const QString& password)
{
    const auto sms = state().smsCodes.find(mobile);
    auto account = state().accounts.find(mobile);
    if (account == state().accounts.end() || sms == state().smsCodes.end() || code.isEmpty() || sms->second != code)
        return QStringLiteral("验证码错误");
    if (password.size() < kMinPassword || password.size() > kMaxPassword)
        return QStringLiteral("密码需为%1-%2位").arg(kMinPassword).arg(kMaxPassword);
    state().smsCodes.erase(sms);
    account->second.passwordMd5 = md5Hex(password.toUtf8());
    // Whoever knew the old password is signed out with it.
    std::erase_if(state().tokens, [&](const auto& entry) { return entry.second == mobile; });
    forgetEndedRenewals();
    return {};
}

}  // namespace standin::accounts

STANDIN_AREA(account)
{
    {
        QFile file(QString::fromStdString(router.dataFolder()) + QStringLiteral("/keys/service_rsa_private.pem"));
        if (file.open(QIODevice::ReadOnly))
            state().privateKeyPem = file.readAll().toStdString();
    }
    router.onReset(resetState);
    router.keep("account", keptState, loadKept);

    // --- store API: account

    router.add("GET", Root::Store, "authcode/phone/?", [](Call& call) {
        if (faulted(call, "authcode/phone"))
            return;
        const QString mobile = param(call, "mobile");
        if (!isMobile(mobile)) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("手机号码格式不正确"), QJsonObject());
            return;
        }
        sendCode(mobile);
        standin::replyEnvelope(call.res, 200, QStringLiteral("验证码已发送"), QJsonObject());
    });

    router.add("POST", Root::Store, "user/reg/phone/?", [](Call& call) {
        if (faulted(call, "user/reg/phone"))
            return;
        const QString mobile = param(call, "mobile");
        const QString code = param(call, "auth_code");
        auto sms = state().smsCodes.find(mobile);
        if (sms == state().smsCodes.end() || sms->second != code) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("验证码错误"), QJsonObject());
            return;
        }
        const std::optional<QByteArray> password = decryptPassword(param(call, "pwd"));
        if (!password || password->isEmpty()) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("密码无法解密"), QJsonObject());
            return;
        }
        if (state().accounts.count(mobile)) {
            standin::replyEnvelope(call.res, 409, QStringLiteral("该手机号已注册"), QJsonObject());
            return;
        }
        state().smsCodes.erase(sms);
        Account& account = makeAccount(mobile, mobile);
        account.passwordMd5 = md5Hex(*password);
        standin::replyEnvelope(call.res, 200, QString(), userRecord(call, mobile, startSession(mobile)));
    });

    router.add("POST", Root::Store, "user/login/passport/?", [](Call& call) {
        if (faulted(call, "user/login/passport"))
            return;
        const QString passport = param(call, "passport");
        auto it = state().accounts.find(passport);
        if (it == state().accounts.end() || it->second.passwordMd5 != param(call, "pwd").toLower()
            || param(call, "pwd").isEmpty()) {
            standin::replyEnvelope(call.res, 403, QStringLiteral("账号或密码错误"), QJsonObject());
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(), userRecord(call, passport, startSession(passport)));
    });

    router.add("POST", Root::Store, "user/login/token/?", [](Call& call) {
        if (faulted(call, "user/login/token"))
            return;
        const QString passport = param(call, "passport");
        const QString token = param(call, "auth_token");
        if (!signedIn(passport, token)) {
            replyUnauthorized(call);
            return;
        }
        // Asked again with the token a renewal replaced, while it still works: that
        // answer was lost, and is sent again.
        const auto given = std::find_if(state().renewals.begin(), state().renewals.end(),
                                        [&](const auto& renewal) { return renewal.second.replaced == token; });
        if (given != state().renewals.end()) {
            standin::replyEnvelope(call.res, 200, QString(), userRecord(call, passport, given->first));
            return;
        }
        const QString renewed = startSession(passport);
        state().renewals[renewed] = Renewal{token, standin::nowMs() + kReplacedTokenLifeMs};
        standin::replyEnvelope(call.res, 200, QString(), userRecord(call, passport, renewed));
    });

    router.add("POST", Root::Store, "user/logout/?", [](Call& call) {
        if (faulted(call, "user/logout"))
            return;
        const QString token = param(call, "auth_token");
        if (!signedIn(param(call, "passport"), token)) {
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("status"), 1}});
            return;
        }
        endSession(token);
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("status"), 0}});
    });

    router.add("POST", Root::Store, "user/update/?", [](Call& call) {
        if (faulted(call, "user/update"))
            return;
        const QString passport = param(call, "passport");
        if (!signedIn(passport, param(call, "auth_token"))) {
            replyUnauthorized(call);
            return;
        }
        Account& account = state().accounts.at(passport);
        for (const char* field : {"nickname", "gender", "birthday", "email"}) {
            if (call.req.has_param(field))
                account.profile.insert(QLatin1String(field), param(call, field));
        }
        // The profile pages send the nickname as "nick".
        if (call.req.has_param("nick"))
            account.profile.insert(QStringLiteral("nickname"), param(call, "nick"));
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("status"), 0}});
    });

    router.add("POST", Root::Store, "avatar/upload/?", [](Call& call) {
        if (faulted(call, "avatar/upload"))
            return;
        const QString passport = param(call, "passport");
        if (!signedIn(passport, param(call, "auth_token"))) {
            replyUnauthorized(call);
            return;
        }
        if (!call.req.has_file("file") || call.req.get_file_value("file").content.empty()) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("没有图片"), QJsonObject());
            return;
        }
        const QByteArray picture = QByteArray::fromStdString(call.req.get_file_value("file").content);
        // Served back by this stand-in, so that the client can show it.
        const QString hash = md5Hex(picture);
        state().avatars[hash] = picture;
        const QString url = ::originOf(call) + QStringLiteral("/avatars/%1.png").arg(hash);
        state().accounts.at(passport).profile.insert(QStringLiteral("smallimg"), url);
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("avatarurl"), url}});
    });

    router.add("GET", Root::Web, "avatars/([0-9a-f]{32})\\.png", [](Call& call) {
        const auto it = state().avatars.find(qs(call.match[1].str()));
        if (it == state().avatars.end()) {
            call.res.status = 404;
            return;
        }
        call.res.set_content(it->second.toStdString(), "image/png");
    });

    // --- store API: records and follows

    router.add("GET", Root::Store, "film/myrecords/?", [](Call& call) {
        if (faulted(call, "film/myrecords"))
            return;
        const QString passport = param(call, "passport");
        if (!signedIn(passport, param(call, "auth_token"))) {
            replyUnauthorized(call);
            return;
        }
        const int catalog = param(call, "catalog").toInt();
        const int page = std::max(1, param(call, "page").toInt());
        const int pageSize = std::max(1, param(call, "page_size").toInt());
        const QJsonArray all = recordsOf(state().accounts.at(passport), catalog);
        QJsonArray videos;
        for (qsizetype i = qsizetype(page - 1) * pageSize; i < all.size() && videos.size() < pageSize; ++i) {
            if (!all.at(i).isObject()) {
                videos.append(all.at(i));
                continue;
            }
            // A record kept from an earlier run names its pictures on that run's port.
            QJsonObject entry = all.at(i).toObject();
            for (auto field = entry.begin(); field != entry.end(); ++field) {
                if (field.value().isString())
                    field.value() = onThisRun(call, field.value().toString());
            }
            videos.append(entry);
        }
        const qsizetype total = all.size();
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("total"), total},
                                           {QStringLiteral("page"), QString::number(page)},
                                           {QStringLiteral("page_size"), pageSize},
                                           {QStringLiteral("total_page"), int((total + pageSize - 1) / pageSize)},
                                           {QStringLiteral("videos"), videos}});
    });

    auto follow = [](bool add) {
        return [add](Call& call) {
            if (faulted(call, add ? "film/follow/add" : "film/follow/cancel"))
                return;
            const QString passport = param(call, "passport");
            if (!signedIn(passport, param(call, "auth_token"))) {
                replyUnauthorized(call);
                return;
            }
            const QStringList ids = idsOf(param(call, "aids"));
            if (ids.isEmpty()) {
                standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("status"), 1}});
                return;
            }
            Account& account = state().accounts.at(passport);
            for (const QString& id : ids) {
                if (add)
                    account.follows.insert(id);
                else
                    account.follows.erase(id);
            }
            standin::replyEnvelope(call.res, 200, QString(), QJsonObject{{QStringLiteral("status"), 0}});
        };
    };
    // A position of the signed-in user: the album and video go to the front of the
    // watch records with that time.
    router.add("POST", Root::Store, "film/history/add/?", [](Call& call) {
        if (faulted(call, "film/history/add"))
            return;
        const QString passport = param(call, "passport");
        if (!signedIn(passport, param(call, "auth_token"))) {
            replyUnauthorized(call);
            return;
        }
        const QString aid = param(call, "aid");
        const QString vid = param(call, "vid");
        const QString time = param(call, "time");
        if (aid.isEmpty() || vid.isEmpty() || time.isEmpty()) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("参数错误"), QJsonObject());
            return;
        }
        QJsonArray& records = state().accounts.at(passport).records[1];
        for (qsizetype i = 0; i < records.size(); ++i) {
            const QJsonObject entry = records.at(i).toObject();
            if (entry.value(QStringLiteral("aid")).toVariant().toString() == aid
                && entry.value(QStringLiteral("vid")).toVariant().toString() == vid) {
                records.removeAt(i);
                break;
            }
        }
        // When the client saved the position, as it says; else now.
        bool given = false;
        const qint64 updateTime = param(call, "update_time").toLongLong(&given);
        records.prepend(historyEntry(call, aid, vid, time, given && updateTime > 0 ? updateTime : standin::nowMs()));
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
    });

    // "vs": "vid|aid", several joined by ",".
    router.add("POST", Root::Store, "film/history/delete/?", [](Call& call) {
        if (faulted(call, "film/history/delete"))
            return;
        const QString passport = param(call, "passport");
        if (!signedIn(passport, param(call, "auth_token"))) {
            replyUnauthorized(call);
            return;
        }
        QJsonArray& records = state().accounts.at(passport).records[1];
        for (const QString& pair : param(call, "vs").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList ids = pair.split(QLatin1Char('|'));
            if (ids.size() != 2)
                continue;
            for (qsizetype i = 0; i < records.size(); ++i) {
                const QJsonObject entry = records.at(i).toObject();
                if (entry.value(QStringLiteral("vid")).toVariant().toString() == ids.at(0)
                    && entry.value(QStringLiteral("aid")).toVariant().toString() == ids.at(1)) {
                    records.removeAt(i);
                    break;
                }
            }
        }
        standin::replyEnvelope(call.res, 200, QString(), QJsonObject());
    });

    router.add("GET", Root::Store, "film/follow/add/?", follow(true));
    router.add("GET", Root::Store, "film/follow/cancel/?", follow(false));

    router.add("POST", Root::Store, "film/user/album/?", [](Call& call) {
        if (faulted(call, "film/user/album"))
            return;
        const QString passport = param(call, "passport");
        if (!signedIn(passport, param(call, "auth_token"))) {
            replyUnauthorized(call);
            return;
        }
        const bool followed = state().accounts.at(passport).follows.count(param(call, "aid")) != 0;
        QJsonObject data;
        if (param(call, "keys").contains(QStringLiteral("follow")))
            data.insert(QStringLiteral("follow"), followed);
        standin::replyEnvelope(call.res, 200, QString(), data);
    });

    // --- QR codes of the big-screen client

    // First step of a big-screen log-in: the scanned address with the user's
    // credentials. Unless a test scripted the code, it asks for a second step.
    router.add("GET", Root::Store, "qrcode/login/?", [](Call& call) {
        if (faulted(call, "qrcode/login"))
            return;
        const QString code = param(call, "code");
        if (!signedIn(param(call, "passport"), param(call, "auth_token"))) {
            standin::replyEnvelope(call.res, 200, QString(),
                                   QJsonObject{{QStringLiteral("status"), 4},
                                               {QStringLiteral("message"), QStringLiteral("请先登录")}});
            return;
        }
        const auto it = state().qr.find(code);
        if (it != state().qr.end() && it->second.contains(QStringLiteral("first"))) {
            standin::replyEnvelope(call.res, 200, QString(), it->second.value(QStringLiteral("first")));
            return;
        }
        const QString next = ::originOf(call) + QStringLiteral("/api/qrcode/confirm?code=")
            + QString::fromLatin1(QUrl::toPercentEncoding(code));
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("status"), 1}, {QStringLiteral("url"), next}});
    });

    router.add("GET", Root::Store, "qrcode/confirm/?", [](Call& call) {
        if (faulted(call, "qrcode/confirm"))
            return;
        if (!signedIn(param(call, "passport"), param(call, "auth_token"))) {
            standin::replyEnvelope(call.res, 200, QString(),
                                   QJsonObject{{QStringLiteral("status"), 5},
                                               {QStringLiteral("message"), QStringLiteral("登录信息无效")}});
            return;
        }
        const auto it = state().qr.find(param(call, "code"));
        if (it != state().qr.end() && it->second.contains(QStringLiteral("second"))) {
            standin::replyEnvelope(call.res, 200, QString(), it->second.value(QStringLiteral("second")));
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("status"), 2},
                                           {QStringLiteral("message"), QStringLiteral("大屏登录成功")}});
    });

    // A prepaid card's QR address: the reply of the card activation.
    router.add("GET", Root::Store, "qrcode/card/?", [](Call& call) {
        if (faulted(call, "qrcode/card"))
            return;
        const QString card = param(call, "card_no");
        if (card.isEmpty()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("卡号无效"), QJsonObject());
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("card_no"), card},
                                           {QStringLiteral("privilege_id"), QStringLiteral("3")},
                                           {QStringLiteral("days"), 30}});
    });


    // --- store API: sign-on with an outside service's token

    router.add("POST", Root::Store, "user/login/sso/?", [](Call& call) {
        if (faulted(call, "user/login/sso"))
            return;
        const QString provider = param(call, "provider");
        const QString token = param(call, "token");
        const QString openId = param(call, "openid");
        const bool knownProvider = provider == QLatin1String("sina") || provider == QLatin1String("qq")
            || provider == QLatin1String("wechat");
        const QString prefix = QStringLiteral("openid-");
        if (!knownProvider || !openId.startsWith(prefix)
            || token != QStringLiteral("token-") + openId.mid(prefix.size())) {
            standin::replyEnvelope(call.res, 401, QStringLiteral("第三方授权无效，请重新登录"), QJsonObject());
            return;
        }
        const QString passport = provider + QLatin1Char('_') + openId;
        if (!state().accounts.count(passport)) {
            Account& account = makeAccount(passport, QString());
            account.profile.insert(QStringLiteral("nickname"), param(call, "nick"));
            account.profile.insert(QStringLiteral("smallimg"), param(call, "image_url"));
            account.profile.insert(QStringLiteral("gender"), param(call, "gender"));
            account.profile.insert(QStringLiteral("utype"), QStringLiteral("2"));
        }
        standin::replyEnvelope(call.res, 200, QString(), userRecord(call, passport, startSession(passport)));
    });

    // Cards and the review-stage binding are served by the store's area.

    // --- store API: QR payment of the big-screen client

    // The scanned payment address with the user's credentials: asks for a confirmation
    // step unless a test scripted the code.
    router.add("GET", Root::Store, "qrcode/pay/?", [](Call& call) {
        if (faulted(call, "qrcode/pay"))
            return;
        const QString code = param(call, "code");
        if (!signedIn(param(call, "passport"), param(call, "auth_token"))) {
            standin::replyEnvelope(call.res, 200, QString(),
                                   QJsonObject{{QStringLiteral("status"), 4},
                                               {QStringLiteral("message"), QStringLiteral("请先登录")}});
            return;
        }
        const auto it = state().qr.find(code);
        if (it != state().qr.end() && it->second.contains(QStringLiteral("first"))) {
            standin::replyEnvelope(call.res, 200, QString(), it->second.value(QStringLiteral("first")));
            return;
        }
        const QString next = ::originOf(call) + QStringLiteral("/api/qrcode/payconfirm?code=")
            + QString::fromLatin1(QUrl::toPercentEncoding(code));
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("status"), 1}, {QStringLiteral("url"), next}});
    });

    router.add("GET", Root::Store, "qrcode/payconfirm/?", [](Call& call) {
        if (faulted(call, "qrcode/payconfirm"))
            return;
        if (!signedIn(param(call, "passport"), param(call, "auth_token"))) {
            standin::replyEnvelope(call.res, 200, QString(),
                                   QJsonObject{{QStringLiteral("status"), 5},
                                               {QStringLiteral("message"), QStringLiteral("登录信息无效")}});
            return;
        }
        const auto it = state().qr.find(param(call, "code"));
        if (it != state().qr.end() && it->second.contains(QStringLiteral("second"))) {
            standin::replyEnvelope(call.res, 200, QString(), it->second.value(QStringLiteral("second")));
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("status"), 2},
                                           {QStringLiteral("message"), QStringLiteral("支付已确认")}});
    });

    // --- catalogue API: share texts

    router.add("GET", Root::Catalogue, "editorShare/?", [](Call& call) {
        if (faulted(call, "editorShare"))
            return;
        const QString type = param(call, "type");
        const QString id = param(call, "id");
        const auto it = state().shares.find(type + QLatin1Char('/') + id);
        if (it != state().shares.end()) {
            standin::replyEnvelope(call.res, 200, QString(), it->second);
            return;
        }
        if ((type != QLatin1String("1") && type != QLatin1String("2")) || id.isEmpty()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("分享内容不存在"), QJsonObject());
            return;
        }
        const QString origin = QStringLiteral("http://") + qs(call.req.get_header_value("Host"));
        const bool album = type == QLatin1String("1");
        const QString page = origin + (album ? QStringLiteral("/share/album/") : QStringLiteral("/share/topic/")) + id;
        standin::replyEnvelope(
            call.res, 200, QString(),
            QJsonObject{{QStringLiteral("text"), album ? QStringLiteral("这部电影值得一看，快来栎川影院一起看吧")
                                                       : QStringLiteral("栎川影院精选专题，好片一次看个够")},
                        {QStringLiteral("image_url"),
                         origin + QStringLiteral("/pictures/share_") + id + QStringLiteral("_300x300.jpg")},
                        {QStringLiteral("redirect_url"), page}});
    });

    // --- catalogue API: versions

    router.add("GET", Root::Catalogue, "app/version/ios/is_approved/?", [](Call& call) {
        if (faulted(call, "app/version/ios/is_approved"))
            return;
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("approved"), state().approved},
                                           {QStringLiteral("version"), param(call, "version")}});
    });

    router.add("GET", Root::Catalogue, "app/version/ios/?", [](Call& call) {
        if (faulted(call, "app/version/ios"))
            return;
        if (!state().versionReply.isEmpty()) {
            standin::replyJson(call.res, state().versionReply);
            return;
        }
        standin::replyEnvelope(call.res, 200, QString(),
                               QJsonObject{{QStringLiteral("version"), QStringLiteral("1.0.0")},
                                           {QStringLiteral("update_type"), 0},
                                           {QStringLiteral("description"), QString()}});
    });

    // --- test control

    router.add("GET", Root::Control, "account/sms/?", [](Call& call) {
        const auto it = state().smsCodes.find(param(call, "mobile"));
        standin::replyJson(call.res,
                           QJsonObject{{QStringLiteral("code"), it == state().smsCodes.end() ? QString() : it->second}});
    });
    router.add("POST", Root::Control, "account/accounts/?", [](Call& call) {
        const QJsonObject request = body(call);
        const QString passport = request.value(QStringLiteral("passport")).toString();
        if (passport.isEmpty()) {
            standin::replyEnvelope(call.res, 400, QStringLiteral("passport missing"), QJsonObject(), 400);
            return;
        }
        // A new account: nothing of an earlier one of that passport stays, its bought
        // films neither.
        state().accounts.erase(passport);
        standin::store::forgetBuyer(passport);
        Account& account = makeAccount(passport, request.value(QStringLiteral("mobile")).toString());
        account.passwordMd5 = md5Hex(request.value(QStringLiteral("pwd")).toString().toUtf8());
        account.privileges = request.value(QStringLiteral("privileges")).toArray();
        for (auto it = request.begin(); it != request.end(); ++it) {
            if (it.key() != QLatin1String("pwd") && it.key() != QLatin1String("privileges")
                && it.key() != QLatin1String("passport"))
                account.profile.insert(it.key(), it.value());
        }
        standin::replyJson(call.res, QJsonObject{{QStringLiteral("auth_token"), startSession(passport)}});
    });
    router.add("POST", Root::Control, "account/sandbox/?", [](Call& call) {
        const QJsonObject request = body(call);
        state().sandboxRights[request.value(QStringLiteral("passport")).toString()] =
            request.value(QStringLiteral("privileges")).toArray();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/records/?", [](Call& call) {
        const QJsonObject request = body(call);
        auto it = state().accounts.find(request.value(QStringLiteral("passport")).toString());
        if (it == state().accounts.end()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("unknown account"), QJsonObject(), 404);
            return;
        }
        it->second.records[request.value(QStringLiteral("catalog")).toInt()] =
            request.value(QStringLiteral("videos")).toArray();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/review/?", [](Call& call) {
        state().approved = body(call).value(QStringLiteral("approved")).toBool();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/version/?", [](Call& call) {
        state().versionReply = body(call);
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/qr/?", [](Call& call) {
        const QJsonObject request = body(call);
        state().qr[request.value(QStringLiteral("code")).toString()] = request;
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/fault/?", [](Call& call) {
        const QJsonObject request = body(call);
        state().faults[request.value(QStringLiteral("path")).toString().toStdString()] = request;
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/expire/?", [](Call& call) {
        const QString passport = body(call).value(QStringLiteral("passport")).toString();
        std::erase_if(state().tokens, [&](const auto& entry) { return entry.second == passport; });
        forgetEndedRenewals();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/cards/?", [](Call& call) {
        const QJsonObject request = body(call);
        state().cards[request.value(QStringLiteral("card_no")).toString()] =
            request.value(QStringLiteral("privileges")).toArray();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("POST", Root::Control, "account/share/?", [](Call& call) {
        const QJsonObject request = body(call);
        const QString key = request.value(QStringLiteral("type")).toVariant().toString() + QLatin1Char('/')
            + request.value(QStringLiteral("id")).toVariant().toString();
        state().shares[key] = request.value(QStringLiteral("data")).toObject();
        standin::replyJson(call.res, QJsonObject());
    });
    router.add("GET", Root::Control, "account/state/?", [](Call& call) {
        const auto it = state().accounts.find(param(call, "passport"));
        if (it == state().accounts.end()) {
            standin::replyEnvelope(call.res, 404, QStringLiteral("unknown account"), QJsonObject(), 404);
            return;
        }
        QJsonArray follows;
        for (const QString& id : it->second.follows)
            follows.append(id);
        endOverdueReplacedTokens();
        QJsonArray sessions;
        for (const auto& [token, passport] : state().tokens) {
            if (passport == it->first)
                sessions.append(token);
        }
        const qsizetype tokens = sessions.size();
        standin::replyJson(call.res, QJsonObject{{QStringLiteral("profile"), it->second.profile},
                                                 {QStringLiteral("passwordMd5"), it->second.passwordMd5},
                                                 {QStringLiteral("privileges"), it->second.privileges},
                                                 {QStringLiteral("follows"), follows},
                                                 {QStringLiteral("tokens"), tokens},
                                                 {QStringLiteral("sessions"), sessions}});
    });
}
