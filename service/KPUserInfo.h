#pragma once
// The signed-in user's record: what the log-in, registration, sign-on and token
// replies return under "data". Kept by the session, which stores it as a keyed
// archive per passport. A value; main thread.
//
// The archive form carries no secret: the auth token and the review-stage store
// passport are left out of encode(), and the session keeps them in the keychain
// keyed by the passport. decode() leaves them null when absent (and still reads them
// from an archive written before that, so the session can move them).

#include "service/KPPrivileges.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

struct KPUserInfo final {
    QString authToken;  // "auth_token"; empty when signed out
    QString birthday;
    QString email;
    QString expireIn;  // "expire_in"
    // The code: "1" male, "2" female, "0" not given. genderText() is its display text.
    QString gender;
    QString mobile;
    QString nickname;
    QString passport;  // the account name; names the user's folder
    QString smallimg;  // avatar picture URL
    QString uid;
    QString utype;
    QList<KPPrivileges> privileges;
    QDateTime updateLastTime;  // when the record was made from a reply
    // The store passport used while the review stage is reported; null until the
    // session sets it.
    QString passport_sandbox;

    KPUserInfo() = default;
    explicit KPUserInfo(const QJsonObject& parameters);

    // "男" for code 1, "女" for 2, "未知" for a code whose integer value is 0 (also an
    // empty or non-numeric code), "" for any other number.
    [[nodiscard]] QString genderText() const;
    void setGender(const QString& code) { gender = code; }

    // The passport to send to the store API: passport_sandbox (null when there is
    // none) while the session reports the review stage, else passport.
    [[nodiscard]] QString reviewStagePassport() const;

    // Archive form under the record's archive keys ("birthday", "email", "expire_in",
    // "gender" (the code), "mobile", "nickname", "passport", "smallimg", "uid",
    // "utype", "privileges" (a list of KPPrivileges::encode()), "updatelasttime"),
    // without "auth_token" and "PassportSandbox".
    [[nodiscard]] QVariantMap encode() const;
    // Reads what encode() writes, tolerating missing keys and values of another kind.
    [[nodiscard]] static KPUserInfo decode(const QVariantMap& archive);

    bool operator==(const KPUserInfo&) const = default;
};
