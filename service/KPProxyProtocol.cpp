/*
 * Turns raw ids, credentials and paging numbers into request addresses by joining a root from
 * KPConfig, a fixed path and the encoded arguments. The private helpers split the work: v prepares
 * query values, seg path segments, n and un integers, and obj a QVariant holding a string or a
 * number. Which encoder fits depends on where the argument lands, since "&" is harmless in a path
 * but ends a query value. Nothing is sent or cached here; the caller makes the request and
 * completes the addresses left open with "?" or "&".
 */
#include "service/KPProxyProtocol.h"

#include "service/KPConfig.h"

#include <QLocale>
#include <QUrl>

#include <cmath>

namespace {

// The catalogue's platform number.
constexpr int kPlat = 200;

// Stands for a null argument only; an empty string stays empty, so the service can receive
// "gid=(null)" or "gid=" depending on which one the caller passed.
const QString kNil = QStringLiteral("(null)");

// Paths are appended to the root without a separator, so the root has to end in "/". The same
// holds for catalogue() and the push root.
QString store()
{
    return KPConfig::storeRoot();
}

QString catalogue()
{
    return KPConfig::catalogueRoot();
}

// A query value: everything that could end the value or the query ("&", "=", "#",
// "+" read as a space, "%") is encoded, and so are spaces, controls and non-ASCII;
// the other characters a query may hold stay readable ("[1234]", "a@b.com", "640*1136").
QString v(const QString& value)
{
    if (value.isNull())
        return kNil;
    // The second argument lists the characters left as they are, so adding "&", "=", "+" or "#" to
    // it would let a value break out of its parameter. For example "a&b=1" becomes "a%26b%3D1". A
    // value that is already encoded would be encoded twice, "%20" turning into "%2520".
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$'()*,;:@/?[]")));
}

// A path segment: "/", "?", "#" and "%" are encoded, and "." and ".." too, which would
// climb the path once a server normalises it.
QString seg(const QString& value)
{
    if (value.isNull())
        return kNil;
    // Dots are unreserved, so toPercentEncoding would leave them alone; these two exact values
    // need their own step. ".." becomes "%2E%2E", while "a.b" passes through unchanged.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QString(value).replace(QLatin1Char('.'), QLatin1String("%2E"));
    // "&", "=" and "+" may stay here because they have no special meaning inside a path segment,
    // whereas "/" must not: "12/34" becomes "12%2F34" and remains one segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!$&'()*+,;=:@")));
}

// QString::number ignores the user's locale, so no group separators slip into an address: 1000000
// is written "1000000".
QString n(qint64 value)
{
    return QString::number(value);
}

QString un(quint64 value)
{
    return QString::number(value);
}

// An argument that may be a string or a number.
QString obj(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return kNil;
    switch (value.typeId()) {
    case QMetaType::QString:
        return v(value.toString());
    case QMetaType::Bool:
        // Written as a digit, since the default branch's toString would give "true" or "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return n(value.toLongLong());
    // Unsigned types go through un, because a value above the qint64 maximum would turn negative
    // in n.
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return un(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // A whole number held as a double is written as a plain integer, so 20.0 gives "20" and
        // 1000000.0 gives "1000000" rather than an exponent form. The finite and size tests come
        // first and keep the cast to qint64 within range; below 1e15 a double also holds whole
        // numbers exactly.
        if (std::isfinite(d) && std::fabs(d) < 1e15 && d == std::trunc(d))
            return n(qint64(d));
        // The shortest form that reads back as the same double, so 1.5 stays "1.5" without
        // trailing digits.
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return v(value.toString());
    }
}

// Shared by the login confirmation and the QR payment, so both apply the same host check before
// any credential is appended. Callers must test the result for null before using it.
QString qrWithCredentials(const QString& qrUrl, const QString& passport, const QString& authToken)
{
    if (!KPConfig::isServiceUrl(qrUrl))
        return {};
    // The first addition starts with "&", so the scanned address is expected to carry a query
    // already: one ending in "?id=7" becomes "?id=7&passport=…&auth_token=…".
    return qrUrl + QStringLiteral("&passport=") + v(passport) + QStringLiteral("&auth_token=") + v(authToken);
}

}  // namespace

QString KPProxyProtocol::userSendCaptcha()
{
    return store() + QStringLiteral("authcode/phone");
}

QString KPProxyProtocol::userSendCaptchaWithMobile(const QString& mobile, qint64 type)
{
    return store() + QStringLiteral("authcode/phone?mobile=") + v(mobile) + QStringLiteral("&type=") + n(type);
}

QString KPProxyProtocol::userRegister()
{
    return store() + QStringLiteral("user/reg/phone");
}

QString KPProxyProtocol::userLogin()
{
    return store() + QStringLiteral("user/login/passport");
}

QString KPProxyProtocol::userLoginSSO()
{
    return store() + QStringLiteral("user/login/sso");
}

QString KPProxyProtocol::userLoginToken()
{
    return store() + QStringLiteral("user/login/token");
}

QString KPProxyProtocol::userLogout()
{
    return store() + QStringLiteral("user/logout");
}

QString KPProxyProtocol::userInfoChange()
{
    return store() + QStringLiteral("user/update");
}

QString KPProxyProtocol::userUploadAvatar()
{
    return store() + QStringLiteral("avatar/upload");
}

QString KPProxyProtocol::userLoginConfirmWithQRUrl(const QString& qrUrl, const QString& passport,
                                                   const QString& authToken)
{
    return qrWithCredentials(qrUrl, passport, authToken);
}

QString KPProxyProtocol::userRefreshPrivileges()
{
    return store() + QStringLiteral("user/privileges?");
}

// The type is unsigned and goes through un, the page numbers through n. Neither page nor pageSize
// is range-checked, so the caller's numbers reach the service as given.
QString KPProxyProtocol::userRecordsWithType(quint64 type, const QString& passport, const QString& authToken,
                                             qint64 page, int pageSize)
{
    return store() + QStringLiteral("film/myrecords?passport=") + v(passport) + QStringLiteral("&auth_token=")
        + v(authToken) + QStringLiteral("&catalog=") + un(type) + QStringLiteral("&page=") + n(page)
        + QStringLiteral("&page_size=") + n(pageSize);
}

QString KPProxyProtocol::payWithQRUrl(const QString& qrUrl, const QString& passport, const QString& authToken)
{
    return qrWithCredentials(qrUrl, passport, authToken);
}

QString KPProxyProtocol::userVIPPurchaseList()
{
    // The 3 here and the 4 in userCoinPurchaseList are the ids KPPrivileges uses for the
    // membership and the coins, so they have to change together.
    return store() + QStringLiteral("commodities?privilege_id=3");
}

QString KPProxyProtocol::userCoinPurchaseList()
{
    return store() + QStringLiteral("commodities?privilege_id=4");
}

QString KPProxyProtocol::userPurchasedList()
{
    return store() + QStringLiteral("film/my?");
}

QString KPProxyProtocol::userContactInfo(const QString& privilegeId)
{
    return store() + QStringLiteral("privilege/contact?privilege_id=") + v(privilegeId);
}

QString KPProxyProtocol::activateCardVC()
{
    return store() + QStringLiteral("card/active?");
}

QString KPProxyProtocol::userVIPOrdersList()
{
    return store() + QStringLiteral("orders/?");
}

QString KPProxyProtocol::userVIPPrePay()
{
    return store() + QStringLiteral("order/prepay?");
}

QString KPProxyProtocol::userValidateReceipt()
{
    return store() + QStringLiteral("order/receipt");
}

QString KPProxyProtocol::recommendChannelUrlWithId(const QString& channelId)
{
    return catalogue() + QStringLiteral("channel/?gid=") + v(channelId) + QStringLiteral("&plat=") + n(kPlat);
}

QString KPProxyProtocol::myMovieListUrlWithPassport(const QString& passport, const QString& authToken, int maxCount)
{
    return store() + QStringLiteral("film/records?passport=") + v(passport) + QStringLiteral("&auth_token=")
        + v(authToken) + QStringLiteral("&max_count=") + n(maxCount);
}

QString KPProxyProtocol::columnListWithId(const QString& sectionId)
{
    return catalogue() + QStringLiteral("section/?gid=") + v(sectionId) + QStringLiteral("&plat=") + n(kPlat);
}

QString KPProxyProtocol::columnListWithId(const QString& sectionId, qint64 page, int pageSize)
{
    // The catalogue's paging key is "pagesize", while the store's queries use "page_size"; the two
    // spellings are not interchangeable.
    return catalogue() + QStringLiteral("section/contents/?gid=") + v(sectionId) + QStringLiteral("&plat=")
        + n(kPlat) + QStringLiteral("&page=") + n(page) + QStringLiteral("&pagesize=") + n(pageSize);
}

QString KPProxyProtocol::specialTopicListWithId(const QString& topicId)
{
    // Same address as columnListWithId with one argument: a topic id is sent as the section's gid.
    return catalogue() + QStringLiteral("section/?gid=") + v(topicId) + QStringLiteral("&plat=") + n(kPlat);
}

QString KPProxyProtocol::specialTopicDetailsListWithId(const QString& topicId)
{
    return catalogue() + QStringLiteral("topic/") + seg(topicId) + QStringLiteral("/");
}

QString KPProxyProtocol::searchListUrlWithKey(const QString& key)
{
    // Passing the key through v would encode its percent signs again, turning "%E4" into "%25E4".
    // The trailing "&" lets the caller append further pairs directly.
    return catalogue() + QStringLiteral("album/search/?q=") + (key.isNull() ? kNil : key) + QStringLiteral("&");
}

QString KPProxyProtocol::retrievalCondition()
{
    return catalogue() + QStringLiteral("search_condition/");
}

QString KPProxyProtocol::retrievalBaseURL()
{
    return catalogue() + QStringLiteral("category/search/?");
}

QString KPProxyProtocol::hotWordURL()
{
    return catalogue() + QStringLiteral("search_hotwords/array");
}

// The place of "sandbox/" varies between endpoints: it leads the path here but follows "film/" in
// userPurchasedList_Sandbox, so it can't be added as one common prefix.
QString KPProxyProtocol::userVIPPrePay_SandBox()
{
    return store() + QStringLiteral("sandbox/order/prepay?");
}

QString KPProxyProtocol::userValidateReceipt_SandBox()
{
    return store() + QStringLiteral("sandbox/order/receipt");
}

QString KPProxyProtocol::userRefreshPrivileges__SandBox(const QString& passport, bool isRestore)
{
    // This query is complete, unlike userRefreshPrivileges, which ends in "?". is_restore is
    // written in both cases, as 1 or 0.
    return store() + QStringLiteral("sandbox/user/privileges?passport=") + v(passport)
        + (isRestore ? QStringLiteral("&is_restore=1") : QStringLiteral("&is_restore=0"));
}

QString KPProxyProtocol::albumWithId(const QString& albumId)
{
    return catalogue() + QStringLiteral("album/") + seg(albumId) + QStringLiteral("/");
}

QString KPProxyProtocol::albumWithSeriesId(const QString& seriesId)
{
    return catalogue() + QStringLiteral("series/") + seg(seriesId) + QStringLiteral("/");
}

QString KPProxyProtocol::albumStagephotoWithAid(const QString& albumId)
{
    return catalogue() + QStringLiteral("album/") + seg(albumId) + QStringLiteral("/stagephoto/");
}

QString KPProxyProtocol::albumStagephotoListWithAid(const QString& albumId)
{
    return catalogue() + QStringLiteral("album/") + seg(albumId) + QStringLiteral("/stagephoto_list/");
}

QString KPProxyProtocol::albumWithVideo(const QString& albumId, bool isTrailer)
{
    // Without trailers the address ends at the slash with no query; with them, album 12 gives
    // "album/12/video/?with_trailer=1".
    return catalogue() + QStringLiteral("album/") + seg(albumId) + QStringLiteral("/video/")
        + (isTrailer ? QStringLiteral("?with_trailer=1") : QString());
}

QString KPProxyProtocol::albumWithAid(const QString& albumId, const QString& videoId)
{
    return catalogue() + QStringLiteral("album/recommend?aid=") + v(albumId) + QStringLiteral("&vid=") + v(videoId);
}

QString KPProxyProtocol::albumFreeListWithAid(const QString& albumId)
{
    return store() + QStringLiteral("freeVideo/listByAid?aid=") + v(albumId);
}

QString KPProxyProtocol::videoDetailWithId(const QString& videoId)
{
    // Unlike the album addresses, this one has no closing slash after the id.
    return catalogue() + QStringLiteral("/video/") + seg(videoId);
}

QString KPProxyProtocol::userVideoCommoditiesInfo()
{
    return store() + QStringLiteral("film/commodities?");
}

QString KPProxyProtocol::userVideoCommoditiesInfo_Sandbox()
{
    return store() + QStringLiteral("film/sandbox/commodities?");
}

QString KPProxyProtocol::userPurchasedList_Sandbox()
{
    return store() + QStringLiteral("film/sandbox/my?");
}

// Both passports are plain strings, so the compiler won't notice them swapped; the second one goes
// out as sandbox_passport.
QString KPProxyProtocol::userPurchasedBindPassport(const QString& passport, const QString& fakePassport)
{
    return store() + QStringLiteral("sandbox/user/binding?passport=") + v(passport)
        + QStringLiteral("&sandbox_passport=") + v(fakePassport);
}

QString KPProxyProtocol::albumAddfollowWithIds(const QString& ids, const QString& passport, const QString& auth_token)
{
    // The argument order differs from the URL order: ids comes first in the call. v keeps square
    // brackets and commas, so "[1234]" arrives as typed.
    return store() + QStringLiteral("film/follow/add?passport=") + v(passport) + QStringLiteral("&aids=") + v(ids)
        + QStringLiteral("&auth_token=") + v(auth_token);
}

QString KPProxyProtocol::albumCancelfollowWithIds(const QString& ids, const QString& passport,
                                                  const QString& auth_token)
{
    return store() + QStringLiteral("film/follow/cancel?passport=") + v(passport) + QStringLiteral("&aids=") + v(ids)
        + QStringLiteral("&auth_token=") + v(auth_token);
}

QString KPProxyProtocol::albumIsFollow()
{
    return store() + QStringLiteral("film/user/album");
}

QString KPProxyProtocol::checkPlayPermissionWithIds(const QString& albumId, const QString& vid,
                                                    const QString& passport, const QString& auth_token)
{
    return store() + QStringLiteral("film/checkpermission?aid=") + v(albumId) + QStringLiteral("&vid=") + v(vid)
        + QStringLiteral("&passport=") + v(passport) + QStringLiteral("&auth_token=") + v(auth_token);
}

QString KPProxyProtocol::checkPlayPermission_SandBoxWithIds(const QString& albumId, const QString& vid,
                                                            const QString& passport, const QString& auth_token)
{
    // Same parameters as checkPlayPermissionWithIds under another path, so a change to one query
    // usually belongs in the other.
    return store() + QStringLiteral("film/sandbox/checkpermission?aid=") + v(albumId) + QStringLiteral("&vid=")
        + v(vid) + QStringLiteral("&passport=") + v(passport) + QStringLiteral("&auth_token=") + v(auth_token);
}

QString KPProxyProtocol::uploadWatchingRecordURL()
{
    return store() + QStringLiteral("film/history/add");
}

QString KPProxyProtocol::deleteWatchingRecordURL()
{
    return store() + QStringLiteral("film/history/delete");
}

QString KPProxyProtocol::softVersion()
{
    return catalogue() + QStringLiteral("app/version/ios/");
}

QString KPProxyProtocol::lanucherImageURL(const QString& resolution)
{
    // v leaves "*" alone, so "640*1136" goes out unchanged.
    return catalogue() + QStringLiteral("app/screen/?plat=") + n(kPlat) + QStringLiteral("&resolution=")
        + v(resolution);
}

QString KPProxyProtocol::isReviewStageWithVersion(const QString& version)
{
    return catalogue() + QStringLiteral("app/version/ios/is_approved/?version=") + v(version);
}

QString KPProxyProtocol::push()
{
    return KPConfig::pushRoot() + QStringLiteral("devices/");
}

// The scheme is added here, so KPConfig::webHost() must give a bare host without a scheme or a
// trailing slash.
QString KPProxyProtocol::feedbackURL(const QString& passport)
{
    // A page, not a request: nobody signed in is no passport, never the text "(null)".
    return QStringLiteral("https://") + KPConfig::webHost() + QStringLiteral("/feedback?passport=")
           + (passport.isNull() ? QString() : v(passport));
}

QString KPProxyProtocol::shareType(quint64 type, const QString& toWhich, const QString& albumId)
{
    return catalogue() + QStringLiteral("editorShare?type=") + un(type) + QStringLiteral("&shareTo=") + v(toWhich)
        + QStringLiteral("&id=") + v(albumId);
}

QString KPProxyProtocol::phurchasedUrl(const QString& passport, const QVariant& cursor, const QVariant& pageSize,
                                       const QVariant& refresh, const QString& token)
{
    // The service pages purchase records by 20, whatever the caller passes.
    Q_UNUSED(pageSize);
    // obj lets the cursor and the refresh flag come as text, number or bool: cursor 40 with
    // refresh true gives "&cursor=40&page_size=20&refresh=1". An invalid QVariant is sent as
    // "(null)" rather than dropping its parameter.
    return store() + QStringLiteral("orders/all?passport=") + v(passport) + QStringLiteral("&cursor=") + obj(cursor)
        + QStringLiteral("&page_size=20&refresh=") + obj(refresh) + QStringLiteral("&auth_token=") + v(token);
}
