#pragma once
// The account and user-list requests several screens share: SMS code, registration,
// password log-in, sign-on, log-out, the QR confirmations, follows, record pages,
// profile changes and the avatar upload. Made by a screen or controller over its own
// client, whose owner cancels them with its other requests. Every request ends in
// exactly one call of its callback on the main thread, unless it is cancelled (then
// none) or the callback is empty. Log-in, registration and sign-on store and install
// the new session before they answer, and answer a failure when it cannot be stored.
// Main thread.

#include "service/KPAFDataSource.h"
#include "service/KPMyRecordsModel.h"

#include "platform/net/Error.h"

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <variant>

namespace platform {
class RequestOperation;
}

// What a request answers besides its flag: nothing, a message text for the user,
// a page of records, or (for the record pages) the transport error itself.
using KPCallBackResult = std::variant<std::monostate, QString, KPMyRecordsModel, platform::Error>;
using KPCallBack = std::function<void(bool success, const KPCallBackResult& result)>;
// The QR card activation: flag, message text, decoded reply (undefined without one).
using KPActivateCallBack = std::function<void(bool success, const QString& message, const QJsonValue& reply)>;

// The message of a result, or a null text when it holds none.
[[nodiscard]] QString KPCallBackMessage(const KPCallBackResult& result);

class KPUserDataSource final {
public:
    // Texts of answers the service does not phrase.
    static constexpr char kFailedText[] = "操作失败，请稍后重试";
    // A scanned code, or an address a reply gives, that is not the service's own.
    static constexpr char kInvalidQRText[] = "无效的登录二维码";
    static constexpr char kEncryptFailedText[] = "密码加密失败，请稍后重试";
    // A sign-in the service accepted whose session could not be kept on this device.
    static constexpr char kSessionNotSavedText[] = "登录信息保存失败，请稍后重试";

    // The client is not owned: it belongs to the caller, which keeps it longer.
    explicit KPUserDataSource(KPAFDataSource* dataSource);

    [[nodiscard]] KPAFDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(KPAFDataSource* dataSource) { m_dataSource = dataSource; }
    // Cancels every request of the client, the owner's others included.
    void cancelAllOperations();

    // Each returns the request it queued, or null when it sent nothing.
    platform::RequestOperation* sendCaptcha(const QString& mobile, KPCallBack callBack);
    // parameters: "auth_code", "mobile", "pwd" (plain; sent RSA-encrypted).
    platform::RequestOperation* registed(const QVariantMap& parameters, KPCallBack callBack);
    // parameters: "passport", "pwd" (plain; sent as its MD5).
    platform::RequestOperation* login(const QVariantMap& parameters, KPCallBack callBack);
    platform::RequestOperation* ssoLogin(const QVariantMap& parameters, KPCallBack callBack);
    // Form POST of a log-in kind; a normal reply stores and installs "data" as the session.
    platform::RequestOperation* changeUser(const QString& url, const QVariantMap& parameters, KPCallBack callBack);
    // Only while signed in; a done log-out signs out locally.
    platform::RequestOperation* logoutWithCallBack(KPCallBack callBack);
    // Big-screen log-in: the scanned address gets the session's passport and token
    // only when it is one of the service's own addresses.
    platform::RequestOperation* sendQRLoginConfirmRequstWithQRUrl(const QString& qrUrl, KPCallBack block);
    platform::RequestOperation* sendQRActivateRequstWithQRUrl(const QString& url, KPActivateCallBack block);
    // type 0 follow, 1 unfollow.
    platform::RequestOperation* followWithAlbumId(const QString& albumId, quint64 type, KPCallBack callBack);
    platform::RequestOperation* queryAlbumFollowWithId(const QString& albumId, KPCallBack callBack);
    // type 1 watch records, 2 followed albums.
    platform::RequestOperation* queryRecordsListType(quint64 type, qint64 page, int pageSize, KPCallBack callBack);
    platform::RequestOperation* changeUserInfo(const QVariantMap& fields, KPCallBack callBack);
    platform::RequestOperation* uploadUserAvatar(const QByteArray& picture, KPCallBack callBack);

private:
    static platform::RequestOperation* confirmFollowUp(KPAFDataSource& client, const QString& url,
                                                       const KPCallBack& block);

    QPointer<KPAFDataSource> m_dataSource;
};
