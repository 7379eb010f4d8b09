#include "service/KPAFDataSource.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ResponseCache.h"
#include "service/KPUser.h"
#include "service/KPUtility.h"
#include "service/UIDeviceHardware.h"

#include <QJsonObject>

#include <limits>

namespace {

constexpr qint64 kMemoryCapacity = 4194304;
constexpr qint64 kDiskCapacity = 104857600;
constexpr char kGidPrefix[] = "01010110741000";

// The leading integer of a text, as the platform reads it: blanks skipped, an
// optional sign, the digits up to the first other character; 0 without digits,
// saturated on overflow.
qint64 leadingInteger(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

}  // namespace

KPAFDataSource::KPAFDataSource(QObject* parent) : platform::RequestManager(parent) {}

KPAFDataSource::~KPAFDataSource() = default;

std::unique_ptr<KPAFDataSource> KPAFDataSource::manager()
{
    return std::make_unique<KPAFDataSource>();
}

KPAFDataSource* KPAFDataSource::transient(QObject* context)
{
    auto* dataSource = new KPAFDataSource(context);
    dataSource->setDeletesWhenIdle(true);
    return dataSource;
}

void KPAFDataSource::urlCacheInitialization()
{
    platform::ResponseCache::shared().configure(kMemoryCapacity, kDiskCapacity);
    platform::NetworkActivityIndicator::sharedManager().setEnabled(true);
}

void KPAFDataSource::clearAllURLCache()
{
    platform::ResponseCache::shared().removeAllCachedResponses();
}

void KPAFDataSource::clearURLCacheForPassport(const QString& passport)
{
    if (!passport.isEmpty())
        platform::ResponseCache::shared().removeCachedResponsesWithQueryItem(QStringLiteral("passport"), passport);
}

platform::RequestOperation* KPAFDataSource::GET(const QString& urlString, Success success, Failure failure)
{
    return GET(urlString, QVariantMap(), std::move(success), std::move(failure));
}

platform::RequestOperation* KPAFDataSource::GET(const QString& urlString, const QVariantMap& parameters,
                                                Success success, Failure failure)
{
    return GET(urlString, parameters, platform::CachePolicy::ReloadIgnoringLocalCacheData, std::move(success),
               std::move(failure));
}

platform::RequestOperation* KPAFDataSource::GET(const QString& urlString, const QVariantMap& parameters,
                                                platform::CachePolicy cachePolicy, Success success,
                                                Failure failure)
{
    platform::URLRequest request = requestSerializer().requestWithMethod(QStringLiteral("GET"), urlString, parameters);
    request.setCachePolicy(cachePolicy);
    return enqueue(request, std::move(success), std::move(failure));
}

platform::RequestOperation* KPAFDataSource::POSTJSON(const QString& urlString, const QVariantMap& parameters,
                                                     Success success, Failure failure)
{
    platform::JSONRequestSerializer serializer;
    return enqueue(serializer.requestWithMethod(QStringLiteral("POST"), urlString, parameters), std::move(success),
                   std::move(failure));
}

platform::RequestOperation* KPAFDataSource::HTTPRequestOperationWithRequest(const platform::URLRequest& request,
                                                                            Success success, Failure failure)
{
    platform::URLRequest withHeaders = request;
    addHeaderForRequest(withHeaders);
    Failure wrappedFailure;
    if (failure) {
        wrappedFailure = [failure = std::move(failure)](platform::RequestOperation* operation,
                                                        const platform::Error& error) {
            if (authErrorCode(error))
                failure(operation, error);
        };
    }
    return platform::RequestManager::HTTPRequestOperationWithRequest(withHeaders, std::move(success),
                                                                     std::move(wrappedFailure));
}

void KPAFDataSource::addHeaderForRequest(platform::URLRequest& request) const
{
    const QString uid = KPUser::shareInstance().deviceUUID();
    const platform::DeviceProfile device = platform::DeviceProfile::current();
    request.setValue(uid, QStringLiteral("uid"));
    request.setValue(QStringLiteral("3"), QStringLiteral("plat"));
    request.setValue(platform::Bundle::shortVersion(), QStringLiteral("sver"));
    request.setValue(device.systemName, QStringLiteral("sys"));
    request.setValue(device.systemVersion, QStringLiteral("sysver"));
    request.setValue(QStringLiteral("2"), QStringLiteral("app_id"));
    request.setValue(QStringLiteral("0001"), QStringLiteral("pn"));
    request.setValue(QLatin1String(kGidPrefix) + KPUtility::md5Hash(uid), QStringLiteral("gid"));
    request.setValue(QStringLiteral("Apple"), QStringLiteral("mfo"));
    request.setValue(UIDeviceHardware::platformString(), QStringLiteral("mfov"));
    request.setValue(QStringLiteral("VarnMovie"), QStringLiteral("User-Agent"));
}

bool KPAFDataSource::statusIsNormal(const QJsonValue& reply)
{
    if (!reply.isObject())
        return false;
    const QJsonValue status = reply.toObject().value(QLatin1String("status"));
    qint64 value = 0;
    switch (status.type()) {
    case QJsonValue::Double: {
        // The number's text read as an integer is its whole part.
        const double number = status.toDouble();
        return number >= 200.0 && number < 300.0;
    }
    case QJsonValue::String:
        value = leadingInteger(status.toString());
        break;
    case QJsonValue::Bool:
        value = status.toBool() ? 1 : 0;
        break;
    default:
        // Missing or null reads as an empty text; objects and arrays print as text
        // that starts with a bracket: none of them gives a number.
        value = 0;
        break;
    }
    return value >= 200 && value <= 299;
}

bool KPAFDataSource::authErrorCode(const platform::Error& error)
{
    return error.code() != platform::URLError::kCancelled;
}
