#pragma once
// What an outside sign-on produces: the outside service's token record
// (KPSSOAuthModel) and the user's outside profile (KPSSOUserInfo), which together
// fill the sign-on request to the service. Values; main thread.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class KPSSOUserInfo {
public:
    KPSSOUserInfo() = default;
    // reply: one service's user-info reply; type 0 Weibo, 1 QQ, 2 WeChat. Another
    // type, or an empty reply, gives a profile whose every field is empty.
    KPSSOUserInfo(const QJsonObject& reply, qint64 type);

    QString image_url;
    QString location;
    QString city;
    QString province;
    QString show_name;
    QString unionid;

    // "m"/"男" read as "1", "f"/"女" as "2", "n"/"未知" as "0" (and are stored so);
    // anything else unchanged.
    [[nodiscard]] QString gender();
    void setGender(const QString& gender) { m_gender = gender; }
    // A nick never set reads as the default nick, which is then stored.
    [[nodiscard]] QString nick();
    void setNick(const QString& nick) { m_nick = nick; }

    static constexpr char kDefaultNick[] = "栎川网友";

private:
    QString m_gender;
    QString m_nick;
};

struct KPSSOAuthModel {
    QString token;
    QString expires_in;  // seconds, as text
    QString openId;
    QString refresh_token;
    KPSSOUserInfo userInfo{QJsonObject(), -1};

    // expires_in := whole seconds from now (the process clock) until expiry.
    void setExpires_inFromDate(const QDateTime& expiry);
};
