#pragma once
// The catalogue of the service's URLs: one class operation per endpoint, each an
// absolute URL built from a root of KPConfig (read at each call) and its arguments.
// Stateless; any thread.
//
// Arguments are raw values: the builder percent-encodes in each one that lands in a
// path segment or a query value the characters that could end it ("/", "?", "#", "%",
// and in a query also "&", "=", "+"), as well as spaces, controls and non-ASCII, so an
// id or a passport can never change the path or add parameters; ordinary values come
// out unchanged. Two exceptions: the search key arrives already encoded, and a
// scanned QR address is used as it is.
// A nil argument is a null QString (or an invalid QVariant) and is written "(null)".
// Numbers are written in decimal. Builders ending in "?" return a URL the caller
// completes with key=value pairs joined by "&", encoding the values itself.

#include <QString>
#include <QVariant>

class KPProxyProtocol final {
public:
    KPProxyProtocol() = delete;

    // store API
    [[nodiscard]] static QString userSendCaptcha();
    [[nodiscard]] static QString userSendCaptchaWithMobile(const QString& mobile, qint64 type);
    [[nodiscard]] static QString userRegister();
    [[nodiscard]] static QString userLogin();
    [[nodiscard]] static QString userLoginSSO();
    [[nodiscard]] static QString userLoginToken();
    [[nodiscard]] static QString userLogout();
    [[nodiscard]] static QString userInfoChange();
    [[nodiscard]] static QString userUploadAvatar();
    // The scanned address followed by "&passport=…&auth_token=…"; a null QString when
    // the address is not on one of the service's own hosts (KPConfig::isServiceUrl):
    // credentials never go to an address a QR code chose.
    [[nodiscard]] static QString userLoginConfirmWithQRUrl(const QString& qrUrl, const QString& passport,
                                                           const QString& authToken);
    [[nodiscard]] static QString userRefreshPrivileges();
    [[nodiscard]] static QString userRecordsWithType(quint64 type, const QString& passport, const QString& authToken,
                                                     qint64 page, int pageSize);
    // As userLoginConfirmWithQRUrl.
    [[nodiscard]] static QString payWithQRUrl(const QString& qrUrl, const QString& passport, const QString& authToken);
    [[nodiscard]] static QString userVIPPurchaseList();
    [[nodiscard]] static QString userCoinPurchaseList();
    [[nodiscard]] static QString userPurchasedList();
    [[nodiscard]] static QString userContactInfo(const QString& privilegeId);
    [[nodiscard]] static QString activateCardVC();
    [[nodiscard]] static QString userVIPOrdersList();
    [[nodiscard]] static QString userVIPPrePay();
    [[nodiscard]] static QString userValidateReceipt();

    // catalogue API (and the home's records of the store API)
    [[nodiscard]] static QString recommendChannelUrlWithId(const QString& channelId);
    [[nodiscard]] static QString myMovieListUrlWithPassport(const QString& passport, const QString& authToken,
                                                            int maxCount);
    [[nodiscard]] static QString columnListWithId(const QString& sectionId);
    [[nodiscard]] static QString columnListWithId(const QString& sectionId, qint64 page, int pageSize);
    [[nodiscard]] static QString specialTopicListWithId(const QString& topicId);
    [[nodiscard]] static QString specialTopicDetailsListWithId(const QString& topicId);
    // key must already be URL-encoded; it is used as it is.
    [[nodiscard]] static QString searchListUrlWithKey(const QString& key);
    [[nodiscard]] static QString retrievalCondition();
    [[nodiscard]] static QString retrievalBaseURL();
    [[nodiscard]] static QString hotWordURL();

    // review-stage store
    [[nodiscard]] static QString userVIPPrePay_SandBox();
    [[nodiscard]] static QString userValidateReceipt_SandBox();
    [[nodiscard]] static QString userRefreshPrivileges__SandBox(const QString& passport, bool isRestore);

    // album pages
    [[nodiscard]] static QString albumWithId(const QString& albumId);
    [[nodiscard]] static QString albumWithSeriesId(const QString& seriesId);
    [[nodiscard]] static QString albumStagephotoWithAid(const QString& albumId);
    [[nodiscard]] static QString albumStagephotoListWithAid(const QString& albumId);
    [[nodiscard]] static QString albumWithVideo(const QString& albumId, bool isTrailer);
    [[nodiscard]] static QString albumWithAid(const QString& albumId, const QString& videoId);
    [[nodiscard]] static QString albumFreeListWithAid(const QString& albumId);
    // The catalogue root followed by "/video/": the service is addressed with a doubled slash.
    [[nodiscard]] static QString videoDetailWithId(const QString& videoId);
    [[nodiscard]] static QString userVideoCommoditiesInfo();
    [[nodiscard]] static QString userVideoCommoditiesInfo_Sandbox();
    [[nodiscard]] static QString userPurchasedList_Sandbox();
    [[nodiscard]] static QString userPurchasedBindPassport(const QString& passport, const QString& fakePassport);
    // ids is the album id in square brackets; the URL lists the passport first.
    [[nodiscard]] static QString albumAddfollowWithIds(const QString& ids, const QString& passport,
                                                       const QString& auth_token);
    [[nodiscard]] static QString albumCancelfollowWithIds(const QString& ids, const QString& passport,
                                                          const QString& auth_token);
    [[nodiscard]] static QString albumIsFollow();
    [[nodiscard]] static QString checkPlayPermissionWithIds(const QString& albumId, const QString& vid,
                                                            const QString& passport, const QString& auth_token);
    [[nodiscard]] static QString checkPlayPermission_SandBoxWithIds(const QString& albumId, const QString& vid,
                                                                    const QString& passport,
                                                                    const QString& auth_token);
    [[nodiscard]] static QString uploadWatchingRecordURL();
    [[nodiscard]] static QString deleteWatchingRecordURL();

    // application
    [[nodiscard]] static QString softVersion();
    // resolution is "<width>*<height>".
    [[nodiscard]] static QString lanucherImageURL(const QString& resolution);
    [[nodiscard]] static QString isReviewStageWithVersion(const QString& version);
    [[nodiscard]] static QString push();
    // The web host's feedback page, over https: its address carries the passport, empty
    // for a nil one (nobody signed in).
    [[nodiscard]] static QString feedbackURL(const QString& passport);
    [[nodiscard]] static QString shareType(quint64 type, const QString& toWhich, const QString& albumId);
    // Arguments are strings or numbers; the page size is always "20", whatever is passed.
    [[nodiscard]] static QString phurchasedUrl(const QString& passport, const QVariant& cursor,
                                               const QVariant& pageSize, const QVariant& refresh,
                                               const QString& token);
};
