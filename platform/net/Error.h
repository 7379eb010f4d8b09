#pragma once
// An error value as the platform reports it: a domain, a code, an optional
// localized description and extra information. Copyable; a default-made error is
// "no error" (isNull()).

#include <QString>
#include <QVariantMap>


namespace platform {

// Domains of the errors the net layer makes.
namespace ErrorDomain {
inline constexpr char kURL[] = "platform.url";          // transport and HTTP-level failures
inline constexpr char kJSONReading[] = "platform.json";  // a body that is not valid JSON
}  // namespace ErrorDomain

// The codes of the URL-loading errors, as the client has always seen them.
namespace URLError {
inline constexpr int kCancelled = -999;
inline constexpr int kBadURL = -1000;
inline constexpr int kTimedOut = -1001;
inline constexpr int kUnsupportedURL = -1002;
inline constexpr int kCannotFindHost = -1003;
inline constexpr int kCannotConnectToHost = -1004;
inline constexpr int kNetworkConnectionLost = -1005;
inline constexpr int kHTTPTooManyRedirects = -1007;
inline constexpr int kResourceUnavailable = -1008;
inline constexpr int kNotConnectedToInternet = -1009;
inline constexpr int kBadServerResponse = -1011;
inline constexpr int kCannotDecodeContentData = -1016;
inline constexpr int kCannotParseResponse = -1017;  // a malformed reply
inline constexpr int kInsecureRedirect = -1022;     // a redirect refused for what it would expose
inline constexpr int kDataLengthExceedsMaximum = -1103;
inline constexpr int kSecureConnectionFailed = -1200;
inline constexpr int kServerCertificateHasBadDate = -1201;
inline constexpr int kServerCertificateUntrusted = -1202;
inline constexpr int kServerCertificateHasUnknownRoot = -1203;
inline constexpr int kServerCertificateNotYetValid = -1204;
}  // namespace URLError

// The JSON reader's code for a body it cannot read.
inline constexpr int kJSONReadingErrorCode = 3840;

// Keys of userInfo the net layer fills.
namespace ErrorKey {
inline constexpr char kFailingURL[] = "failingURL";          // QString
inline constexpr char kStatusCode[] = "statusCode";          // int, when an HTTP reply arrived
inline constexpr char kUnderlyingCode[] = "underlyingCode";  // int, the error this one wraps
inline constexpr char kUnderlyingDomain[] = "underlyingDomain";
inline constexpr char kMaximumLength[] = "maximumLength";    // qint64 bytes, with kDataLengthExceedsMaximum
inline constexpr char kTimeLimit[] = "timeLimit";            // "progress" or "resource", with kTimedOut
}  // namespace ErrorKey

class Error final {
public:
    Error() = default;
    Error(QString domain, int code, QString localizedDescription = {}, QVariantMap userInfo = {});

    [[nodiscard]] bool isNull() const { return m_domain.isEmpty() && m_code == 0; }
    [[nodiscard]] const QString& domain() const { return m_domain; }
    [[nodiscard]] int code() const { return m_code; }
    // The description given at creation, or a generic text naming domain and code.
    [[nodiscard]] QString localizedDescription() const;
    [[nodiscard]] bool hasOwnDescription() const { return !m_description.isEmpty(); }
    [[nodiscard]] const QVariantMap& userInfo() const { return m_userInfo; }
    [[nodiscard]] QVariant value(const QString& key) const { return m_userInfo.value(key); }
    void setValue(const QString& key, const QVariant& value) { m_userInfo.insert(key, value); }

    [[nodiscard]] bool operator==(const Error& other) const = default;

private:
    QString m_domain;
    int m_code = 0;
    QString m_description;
    QVariantMap m_userInfo;
};

}  // namespace platform
