/*
 * Builds the signed-in user's record from a reply and turns it into an archive map and back. The
 * constructor and decode() are two separate ways in: the first reads reply fields and stamps the
 * current time, the second restores a stored map with the time it was saved with. encode() leaves
 * out the token and the review-stage passport, so a record holding either one does not compare
 * equal to its own decoded archive. reviewStagePassport() also depends on the shared KPUser, so
 * its answer can change while the record stays the same.
 */
#include "service/KPUserInfo.h"

#include "service/KPUser.h"

#include "platform/foundation/Clock.h"
#include "service/KPArchiveText.h"
#include "service/KPJson.h"

namespace {

// These strings are the keys of archives already stored on devices. Changing one makes decode()
// miss the value saved under the old key. kAuthToken and kPassportSandbox are used for reading
// only.
const QString kAuthToken = QStringLiteral("auth_token");
const QString kBirthday = QStringLiteral("birthday");
const QString kEmail = QStringLiteral("email");
const QString kExpireIn = QStringLiteral("expire_in");
const QString kGender = QStringLiteral("gender");
const QString kMobile = QStringLiteral("mobile");
const QString kNickname = QStringLiteral("nickname");
const QString kPassport = QStringLiteral("passport");
const QString kSmallimg = QStringLiteral("smallimg");
const QString kUid = QStringLiteral("uid");
const QString kUtype = QStringLiteral("utype");
const QString kPrivileges = QStringLiteral("privileges");
const QString kUpdateLastTime = QStringLiteral("updatelasttime");
const QString kPassportSandbox = QStringLiteral("PassportSandbox");

}  // namespace

// passport_sandbox is not taken from the reply and stays null here. updateLastTime comes from the
// local clock, so two records made from the same reply can differ in operator==.
KPUserInfo::KPUserInfo(const QJsonObject& parameters)
    : authToken(KPJson::text(parameters, QLatin1StringView("auth_token")))
    , birthday(KPJson::text(parameters, QLatin1StringView("birthday")))
    , email(KPJson::text(parameters, QLatin1StringView("email")))
    , expireIn(KPJson::text(parameters, QLatin1StringView("expire_in")))
    , gender(KPJson::text(parameters, QLatin1StringView("gender")))
    , mobile(KPJson::text(parameters, QLatin1StringView("mobile")))
    , nickname(KPJson::text(parameters, QLatin1StringView("nickname")))
    , passport(KPJson::text(parameters, QLatin1StringView("passport")))
    , smallimg(KPJson::text(parameters, QLatin1StringView("smallimg")))
    , uid(KPJson::text(parameters, QLatin1StringView("uid")))
    , utype(KPJson::text(parameters, QLatin1StringView("utype")))
    , privileges(KPJson::records<KPPrivileges>(parameters, QLatin1StringView("privileges")))
    , updateLastTime(platform::Clock::currentDateTime())
{
}

QString KPUserInfo::genderText() const
{
    switch (KPJson::intValue(gender)) {
    case 0:
        return QStringLiteral("未知");
    case 1:
        return QStringLiteral("男");
    case 2:
        return QStringLiteral("女");
    default:
        return QStringLiteral("");
    }
}

QString KPUserInfo::reviewStagePassport() const
{
    return KPUser::shareInstance().isReviewStage() ? passport_sandbox : passport;
}

QVariantMap KPUserInfo::encode() const
{
    QVariantMap out;
    kparchive::putText(out, kBirthday, birthday);
    kparchive::putText(out, kEmail, email);
    kparchive::putText(out, kExpireIn, expireIn);
    kparchive::putText(out, kGender, gender);
    kparchive::putText(out, kMobile, mobile);
    kparchive::putText(out, kNickname, nickname);
    kparchive::putText(out, kPassport, passport);
    kparchive::putText(out, kSmallimg, smallimg);
    kparchive::putText(out, kUid, uid);
    kparchive::putText(out, kUtype, utype);
    // The list is written even when it is empty, and in the record's order, which decode() keeps.
    QVariantList rights;
    rights.reserve(privileges.size());
    for (const KPPrivileges& right : privileges)
        rights.append(right.encode());
    out.insert(kPrivileges, rights);
    // An invalid time is left out, so decode() finds no key and leaves updateLastTime invalid.
    if (updateLastTime.isValid())
        out.insert(kUpdateLastTime, updateLastTime);
    return out;
}

KPUserInfo KPUserInfo::decode(const QVariantMap& archive)
{
    KPUserInfo out;
    out.authToken = kparchive::text(archive, kAuthToken);
    out.birthday = kparchive::text(archive, kBirthday);
    out.email = kparchive::text(archive, kEmail);
    out.expireIn = kparchive::text(archive, kExpireIn);
    out.gender = kparchive::text(archive, kGender);
    out.mobile = kparchive::text(archive, kMobile);
    out.nickname = kparchive::text(archive, kNickname);
    out.passport = kparchive::text(archive, kPassport);
    out.smallimg = kparchive::text(archive, kSmallimg);
    out.uid = kparchive::text(archive, kUid);
    out.utype = kparchive::text(archive, kUtype);
    const QVariant rights = archive.value(kPrivileges);
    // The exact kind is checked because QVariant would otherwise convert: a text value must not
    // turn into a list. Elements that are not maps are skipped one by one and the rest are kept.
    if (rights.typeId() == QMetaType::QVariantList) {
        for (const QVariant& right : rights.toList()) {
            if (right.typeId() == QMetaType::QVariantMap)
                out.privileges.append(KPPrivileges::decode(right.toMap()));
        }
    }
    const QVariant time = archive.value(kUpdateLastTime);
    // A time stored as text is ignored, not parsed.
    if (time.typeId() == QMetaType::QDateTime)
        out.updateLastTime = time.toDateTime();
    out.passport_sandbox = kparchive::text(archive, kPassportSandbox);
    return out;
}
