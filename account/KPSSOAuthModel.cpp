/*
 * Brings the replies of three services, which name their fields differently, to one profile, and
 * turns an expiry date into the text the sign-on request carries. gender() and nick() settle their
 * value when read and store it, which is why they are not const.
 */
#include "account/KPSSOAuthModel.h"

#include "service/KPJson.h"

#include "platform/foundation/Clock.h"

namespace {

QString field(const QJsonObject& reply, const char* key)
{
    return KPJson::text(reply, QLatin1StringView(key));
}

}  // namespace

KPSSOUserInfo::KPSSOUserInfo(const QJsonObject& reply, qint64 type)
{
    // Fields the service keeps but the reply lacks stay empty, never null.
    image_url = location = city = province = show_name = unionid = m_gender = QStringLiteral("");
    switch (type) {
    case 0:
        m_nick = field(reply, "name");
        image_url = field(reply, "profile_image_url");
        m_gender = field(reply, "gender");
        location = field(reply, "location");
        break;
    case 1:
        m_nick = field(reply, "nickname");
        image_url = field(reply, "figureurl_1");
        m_gender = field(reply, "gender");
        break;
    case 2:
        m_nick = field(reply, "nickname");
        image_url = field(reply, "headimgurl");
        m_gender = field(reply, "sex");
        unionid = field(reply, "unionid");
        break;
    default:
        m_nick = QStringLiteral("");
        // Leaves before province and city are read, so an unknown type stays empty even when the
        // reply has them.
        return;
    }
    province = field(reply, "province");
    city = field(reply, "city");
}

QString KPSSOUserInfo::gender()
{
    // A stored "m" becomes "1"; the next call matches no branch and returns "1" again.
    if (m_gender == QLatin1String("m") || m_gender == QStringLiteral("男"))
        m_gender = QStringLiteral("1");
    else if (m_gender == QLatin1String("f") || m_gender == QStringLiteral("女"))
        m_gender = QStringLiteral("2");
    else if (m_gender == QLatin1String("n") || m_gender == QStringLiteral("未知"))
        m_gender = QStringLiteral("0");
    return m_gender.isNull() ? QStringLiteral("") : m_gender;
}

QString KPSSOUserInfo::nick()
{
    // Null means never set. An empty nick, as an unknown type leaves it, is kept and does not
    // become the default.
    if (m_nick.isNull())
        m_nick = QString::fromUtf8(kDefaultNick);
    return m_nick;
}

void KPSSOAuthModel::setExpires_inFromDate(const QDateTime& expiry)
{
    // 7199600 ms ahead gives 7199.6 and is stored as "7200"; an expiry already past gives a
    // negative number.
    const double seconds = double(platform::Clock::currentDateTime().msecsTo(expiry)) / 1000.0;
    expires_in = QString::number(seconds, 'f', 0);
}
