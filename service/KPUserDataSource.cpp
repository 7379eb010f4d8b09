#include "service/KPUserDataSource.h"

#include "service/KPAFDataSource.h"
#include "service/KPAppSetting.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPProxyProtocol.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "service/NSStringExtensions.h"
#include "service/SecKeyWrapper.h"

#include "platform/foundation/Bundle.h"
#include "platform/net/OperationQueue.h"

#include <QJsonObject>

namespace {

using platform::RequestOperation;

// The session's texts as sent: a record without a value sends it empty.
QString nonNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString errorText(const platform::Error& error)
{
    return KPError::errorWithError(error).localizedDescription();
}

QJsonObject dataOf(const QJsonValue& reply)
{
    return KPJson::object(reply.toObject(), QLatin1StringView("data"));
}

bool hasDataObject(const QJsonValue& reply)
{
    return reply.toObject().value(QLatin1String("data")).isObject();
}

// The reply's own message; the service sometimes sends none, and a blank tip
// tells the user nothing.
QString statusText(const QJsonValue& reply)
{
    const QString text = KPJson::text(reply.toObject(), QLatin1StringView("statusText"));
    return text.isEmpty() ? fromUtf8(KPUserDataSource::kFailedText) : text;
}

QString messageOr(const QJsonObject& data, const QString& fallback)
{
    const QString text = KPJson::text(data, QLatin1StringView("message"));
    return text.isEmpty() ? fallback : text;
}

QString noDataText()
{
    return platform::Bundle::localizedString(QStringLiteral("sv_responds_no_data"));
}

void answer(const KPCallBack& callBack, bool success, const KPCallBackResult& result)
{
    if (callBack)
        callBack(success, result);
}

QString textOf(const QVariantMap& parameters, const QString& key)
{
    return parameters.value(key).toString();
}

// The common answer of the requests whose reply carries "data"."status" (0: done).
void answerDone(const KPCallBack& callBack, const QJsonValue& reply)
{
    if (!KPAFDataSource::statusIsNormal(reply))
        answer(callBack, false, statusText(reply));
    else if (!hasDataObject(reply))
        answer(callBack, false, noDataText());
    else if (KPJson::integer(dataOf(reply), QLatin1StringView("status")) == 0)
        answer(callBack, true, QStringLiteral(""));
    else
        answer(callBack, false, fromUtf8(KPUserDataSource::kFailedText));
}

}  // namespace

QString KPCallBackMessage(const KPCallBackResult& result)
{
    if (const QString* text = std::get_if<QString>(&result))
        return *text;
    if (const platform::Error* error = std::get_if<platform::Error>(&result))
        return errorText(*error);
    return {};
}

KPUserDataSource::KPUserDataSource(KPAFDataSource* dataSource)
    : m_dataSource(dataSource)
{
}

void KPUserDataSource::cancelAllOperations()
{
    if (m_dataSource)
        m_dataSource->operationQueue()->cancelAllOperations();
}

RequestOperation* KPUserDataSource::sendCaptcha(const QString& mobile, KPCallBack callBack)
{
    if (!isMatchForType(mobile, KPMatchMobile)) {
        answer(callBack, false, QStringLiteral("手机号码输入有误"));
        return nullptr;
    }
    if (!m_dataSource)
        return nullptr;
    return m_dataSource->GET(
        KPProxyProtocol::userSendCaptchaWithMobile(mobile, 1),
        [callBack](RequestOperation*, const QJsonValue& reply) {
            if (KPAFDataSource::statusIsNormal(reply))
                answer(callBack, true, std::monostate{});
            else
                answer(callBack, false, statusText(reply));
        },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::registed(const QVariantMap& parameters, KPCallBack callBack)
{
    const QString password = textOf(parameters, QStringLiteral("pwd"));
    if (textOf(parameters, QStringLiteral("auth_code")).isEmpty()) {
        answer(callBack, false, QStringLiteral("验证码不能为空"));
        return nullptr;
    }
    if (password.isEmpty()) {
        answer(callBack, false, QStringLiteral("密码不能为空"));
        return nullptr;
    }
    if (!isMatchForType(password, KPMatchPassword)) {
        answer(callBack, false, QStringLiteral("请输入6-20位字母、数字或符号"));
        return nullptr;
    }
    const std::optional<QString> encrypted = SecKeyWrapper::encrypt(password);
    if (!encrypted || encrypted->isEmpty()) {
        answer(callBack, false, fromUtf8(kEncryptFailedText));
        return nullptr;
    }
    QVariantMap sent = parameters;
    sent.insert(QStringLiteral("pwd"), *encrypted);
    return changeUser(KPProxyProtocol::userRegister(), sent, std::move(callBack));
}

RequestOperation* KPUserDataSource::login(const QVariantMap& parameters, KPCallBack callBack)
{
    const QString passport = textOf(parameters, QStringLiteral("passport"));
    const QString password = textOf(parameters, QStringLiteral("pwd"));
    if (passport.isEmpty() || (!isMatchForType(passport, KPMatchMobile) && !isMatchForType(passport, KPMatchEmail))) {
        answer(callBack, false, QStringLiteral("请输入正确的账号"));
        return nullptr;
    }
    if (password.isEmpty()) {
        answer(callBack, false, QStringLiteral("请输入正确的密码"));
        return nullptr;
    }
    QVariantMap sent = parameters;
    sent.insert(QStringLiteral("pwd"), KPUtility::md5Hash(password));
    return changeUser(KPProxyProtocol::userLogin(), sent, std::move(callBack));
}

RequestOperation* KPUserDataSource::ssoLogin(const QVariantMap& parameters, KPCallBack callBack)
{
    return changeUser(KPProxyProtocol::userLoginSSO(), parameters, std::move(callBack));
}

// The session changes whether or not anyone waits for the answer.
RequestOperation* KPUserDataSource::changeUser(const QString& url, const QVariantMap& parameters, KPCallBack callBack)
{
    if (!m_dataSource)
        return nullptr;
    return m_dataSource->POST(
        url, parameters,
        [callBack](RequestOperation*, const QJsonValue& reply) {
            if (!KPAFDataSource::statusIsNormal(reply)) {
                answer(callBack, false, statusText(reply));
                return;
            }
            if (!hasDataObject(reply)) {
                answer(callBack, false, noDataText());
                return;
            }
            KPUser& user = KPUser::shareInstance();
            const bool reviewStage = user.isReviewStage();
            const QString storePassport = user.userInfo() ? user.userInfo()->passport_sandbox : QString();
            auto info = std::make_shared<KPUserInfo>(dataOf(reply));
            if (reviewStage)
                info->passport_sandbox = storePassport;
            // A session that could not be stored would be gone at the next start: the
            // one stored before stays, signed in as it was.
            if (!user.installUserInfo(info)) {
                answer(callBack, false, fromUtf8(kSessionNotSavedText));
                return;
            }
            answer(callBack, true, std::monostate{});
            user.updateDeviceTokenWithPushIsOpen(KPAppSetting::isOpenPush());
        },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::logoutWithCallBack(KPCallBack callBack)
{
    KPUser& user = KPUser::shareInstance();
    if (!user.isLogin() || !m_dataSource)
        return nullptr;
    const QVariantMap form{{QStringLiteral("passport"), user.userInfo()->passport},
                           {QStringLiteral("auth_token"), user.userInfo()->authToken}};
    return m_dataSource->POST(
        KPProxyProtocol::userLogout(), form,
        [callBack](RequestOperation*, const QJsonValue& reply) {
            if (!KPAFDataSource::statusIsNormal(reply)) {
                answer(callBack, false, statusText(reply));
                return;
            }
            if (KPJson::integer(dataOf(reply), QLatin1StringView("status")) != 0) {
                answer(callBack, false, QStringLiteral("退出失败"));
                return;
            }
            KPUser& user = KPUser::shareInstance();
            user.logout();
            answer(callBack, true, QStringLiteral("退出成功"));
            user.updateDeviceTokenWithPushIsOpen(KPAppSetting::isOpenPush());
        },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::sendQRLoginConfirmRequstWithQRUrl(const QString& qrUrl, KPCallBack block)
{
    if (!m_dataSource)
        return nullptr;
    const std::shared_ptr<KPUserInfo> session = KPUser::shareInstance().userInfo();
    const QString passport = nonNull(session ? session->passport : QString());
    const QString token = nonNull(session ? session->authToken : QString());
    const QString url = KPProxyProtocol::userLoginConfirmWithQRUrl(qrUrl, passport, token);
    if (url.isNull()) {
        answer(block, false, fromUtf8(kInvalidQRText));
        return nullptr;
    }
    // The follow-up goes out on the same client, so its owner cancels it too; the
    // callbacks hold the client, not this object.
    const QPointer<KPAFDataSource> client = m_dataSource;
    return m_dataSource->GET(
        url, {}, platform::CachePolicy(1),
        [block, passport, token, client](RequestOperation*, const QJsonValue& reply) {
            if (KPJson::integer(reply.toObject(), QLatin1StringView("status")) != 200) {
                answer(block, false, statusText(reply));
                return;
            }
            const QJsonObject data = dataOf(reply);
            switch (KPJson::integer(data, QLatin1StringView("status"))) {
            case 1: {
                // The next address comes from the reply: it gets the credentials only
                // when it is the service's own as well.
                const QString next = KPProxyProtocol::userLoginConfirmWithQRUrl(
                    KPJson::text(data, QLatin1StringView("url")), passport, token);
                if (next.isNull() || !client)
                    answer(block, false, fromUtf8(kInvalidQRText));
                else
                    confirmFollowUp(*client, next, block);
                return;
            }
            case 2:
            case 3:
                answer(block, true, KPJson::text(data, QLatin1StringView("message")));
                return;
            default:
                answer(block, false, messageOr(data, fromUtf8(kFailedText)));
                return;
            }
        },
        [block](RequestOperation*, const platform::Error& error) { answer(block, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::confirmFollowUp(KPAFDataSource& client, const QString& url, const KPCallBack& block)
{
    return client.GET(
        url, {}, platform::CachePolicy(1),
        [block](RequestOperation*, const QJsonValue& reply) {
            const QJsonObject data = dataOf(reply);
            const qint64 status = KPJson::integer(data, QLatin1StringView("status"));
            if (status == 2 || status == 3)
                answer(block, true, KPJson::text(data, QLatin1StringView("message")));
            else
                answer(block, false, messageOr(data, fromUtf8(kFailedText)));
        },
        [block](RequestOperation*, const platform::Error& error) { answer(block, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::sendQRActivateRequstWithQRUrl(const QString& url, KPActivateCallBack block)
{
    if (!block || !m_dataSource)
        return nullptr;
    return m_dataSource->GET(
        url, {}, platform::CachePolicy(1),
        [block](RequestOperation*, const QJsonValue& reply) {
            if (KPAFDataSource::statusIsNormal(reply))
                block(true, QStringLiteral(""), reply);
            else
                block(false, statusText(reply), reply);
        },
        [block](RequestOperation*, const platform::Error& error) { block(false, errorText(error), QJsonValue(QJsonValue::Undefined)); });
}

RequestOperation* KPUserDataSource::followWithAlbumId(const QString& albumId, quint64 type, KPCallBack callBack)
{
    if (type > 1) {
        // No such request: answered as the empty address it used to be sent to.
        answer(callBack, false, errorText(platform::Error(QString::fromLatin1(platform::ErrorDomain::kURL),
                                                          platform::URLError::kUnsupportedURL)));
        return nullptr;
    }
    if (!m_dataSource)
        return nullptr;
    const std::shared_ptr<KPUserInfo> session = KPUser::shareInstance().userInfo();
    const QString ids = QStringLiteral("[%1]").arg(albumId);
    const QString passport = nonNull(session ? session->passport : QString());
    const QString token = nonNull(session ? session->authToken : QString());
    const QString url = type == 0 ? KPProxyProtocol::albumAddfollowWithIds(ids, passport, token)
                                  : KPProxyProtocol::albumCancelfollowWithIds(ids, passport, token);
    return m_dataSource->GET(
        url, [callBack](RequestOperation*, const QJsonValue& reply) { answerDone(callBack, reply); },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::queryAlbumFollowWithId(const QString& albumId, KPCallBack callBack)
{
    KPUser& user = KPUser::shareInstance();
    if (!user.isLogin() || albumId.isEmpty()) {
        answer(callBack, false, std::monostate{});
        return nullptr;
    }
    if (!m_dataSource)
        return nullptr;
    const QVariantMap form{{QStringLiteral("passport"), user.userInfo()->passport},
                           {QStringLiteral("auth_token"), user.userInfo()->authToken},
                           {QStringLiteral("aid"), albumId},
                           {QStringLiteral("keys"), QStringLiteral("[\"follow\"]")}};
    return m_dataSource->POST(
        KPProxyProtocol::albumIsFollow(), form,
        [callBack](RequestOperation*, const QJsonValue& reply) {
            const QJsonObject data = dataOf(reply);
            const bool followed = KPAFDataSource::statusIsNormal(reply) && data.contains(QLatin1String("follow"))
                && KPJson::boolValue(KPJson::text(data, QLatin1StringView("follow")));
            if (followed)
                answer(callBack, true, std::monostate{});
            else
                answer(callBack, false, KPJson::text(reply.toObject(), QLatin1StringView("statusText")));
        },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::queryRecordsListType(quint64 type, qint64 page, int pageSize, KPCallBack callBack)
{
    if (!m_dataSource)
        return nullptr;
    const std::shared_ptr<KPUserInfo> session = KPUser::shareInstance().userInfo();
    const QString url = KPProxyProtocol::userRecordsWithType(type, nonNull(session ? session->passport : QString()),
                                                             nonNull(session ? session->authToken : QString()), page, pageSize);
    return m_dataSource->GET(
        url,
        [callBack](RequestOperation*, const QJsonValue& reply) {
            if (KPAFDataSource::statusIsNormal(reply))
                answer(callBack, true, KPMyRecordsModel(dataOf(reply)));
            else
                answer(callBack, false, statusText(reply));
        },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, error); });
}

RequestOperation* KPUserDataSource::changeUserInfo(const QVariantMap& fields, KPCallBack callBack)
{
    if (!m_dataSource)
        return nullptr;
    const std::shared_ptr<KPUserInfo> session = KPUser::shareInstance().userInfo();
    QVariantMap form = fields;
    form.insert(QStringLiteral("auth_token"), nonNull(session ? session->authToken : QString()));
    form.insert(QStringLiteral("passport"), nonNull(session ? session->passport : QString()));
    return m_dataSource->POST(
        KPProxyProtocol::userInfoChange(), form,
        [callBack](RequestOperation*, const QJsonValue& reply) { answerDone(callBack, reply); },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}

RequestOperation* KPUserDataSource::uploadUserAvatar(const QByteArray& picture, KPCallBack callBack)
{
    if (!m_dataSource)
        return nullptr;
    const std::shared_ptr<KPUserInfo> session = KPUser::shareInstance().userInfo();
    const QVariantMap form{{QStringLiteral("auth_token"), nonNull(session ? session->authToken : QString())},
                           {QStringLiteral("passport"), nonNull(session ? session->passport : QString())}};
    return m_dataSource->POST(
        KPProxyProtocol::userUploadAvatar(), form,
        [picture](platform::MultipartFormData& body) { body.appendPartWithFormData(picture, QStringLiteral("file")); },
        [callBack](RequestOperation*, const QJsonValue& reply) {
            if (!KPAFDataSource::statusIsNormal(reply)) {
                answer(callBack, false, statusText(reply));
                return;
            }
            if (!hasDataObject(reply)) {
                answer(callBack, false, noDataText());
                return;
            }
            if (const std::shared_ptr<KPUserInfo> current = KPUser::shareInstance().userInfo())
                current->smallimg = KPJson::text(dataOf(reply), QLatin1StringView("avatarurl"));
            answer(callBack, true, QStringLiteral(""));
        },
        [callBack](RequestOperation*, const platform::Error& error) { answer(callBack, false, errorText(error)); });
}
