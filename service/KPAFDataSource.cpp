/*
 * Builds the service's requests, gives them the common headers, filters out failures caused by
 * cancelling, and decides which replies may be cached. The shorter GET forms fill in defaults and
 * end in the longest one, which creates the operation, sets its cache test and queues it.
 * HTTPRequestOperationWithRequest is the step where headers, failure filter and default cache test
 * are applied. The headers are held in one shared CommonHeaders object, so all instances use the
 * same prepared list. The static status tests at the end judge a decoded reply by its "status"
 * value.
 */
#include "service/KPAFDataSource.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Services.h"
#include "platform/net/NetworkActivityIndicator.h"
#include "platform/net/OperationQueue.h"
#include "platform/net/ResponseCache.h"
#include "service/KPJson.h"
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
    // For example " 200 OK" gives 200, "-5" gives -5 and "abc" gives 0.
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
        // Tested before the multiplication, so the sum below cannot overflow. At
        // 922337203685477580 a next digit 7 still fits and gives the largest value, while 8 makes
        // the limit 922337203685477579 and the result is saturated.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The common header fields and what they are made of; the last encoder list they were
// merged into and the result, so that an unchanged list is not merged again. A service
// of the container: a rebuilt container makes them afresh.
class CommonHeaders final {
public:
    using HeaderList = QList<QPair<QByteArray, QByteArray>>;

    static CommonHeaders& shared() { return platform::Services::get<CommonHeaders>(); }

    // Built again only when one of the values it is made of changes; comparing them is
    // far cheaper than hashing the device id and converting every text again.
    const HeaderList& fields()
    {
        // The values are read on every call, so a changed device id or version shows up in the
        // next request without anyone having to reset this object.
        const QString uid = KPUser::shareInstance().deviceUUID();
        const QString version = platform::Bundle::shortVersion();
        const platform::DeviceProfile device = platform::DeviceProfile::current();
        if (!m_fields.isEmpty() && uid == m_uid && version == m_version &&
            device.systemName == m_device.systemName && device.systemVersion == m_device.systemVersion &&
            device.machine == m_device.machine && device.screenSize == m_device.screenSize)
            return m_fields;
        m_uid = uid;
        m_version = version;
        m_device = device;
        m_fields = {
            {"uid", uid.toUtf8()},
            {"plat", "3"},
            {"sver", version.toUtf8()},
            {"sys", device.systemName.toUtf8()},
            {"sysver", device.systemVersion.toUtf8()},
            {"app_id", "2"},
            {"pn", "0001"},
            {"gid", (QLatin1String(kGidPrefix) + KPUtility::md5Hash(uid)).toUtf8()},
            {"mfo", "Apple"},
            {"mfov", UIDeviceHardware::platformString().toUtf8()},
            {"User-Agent", "VarnMovie"},
        };
        // The merged list contains the old values and is looked up by the encoder's list alone.
        // Without clearing both, requests would go on carrying the old headers.
        m_base.clear();
        m_merged.clear();
        return m_fields;
    }

    void addTo(platform::URLRequest& request)
    {
        // Must run before the comparison below, because it may clear the remembered lists.
        const HeaderList& common = fields();
        // Most requests arrive with the encoder's own list untouched: the merged list
        // made for it last time is shared as it is.
        if (!m_base.isEmpty() && request.allHTTPHeaderFields() == m_base) {
            request.setAllHTTPHeaderFields(m_merged);
            return;
        }
        // Copied before the common fields are set, since the next request is compared with the
        // list as the encoder made it. Only one such list is remembered: a request with a
        // different one is merged in full and takes its place.
        const HeaderList base = request.allHTTPHeaderFields();
        for (const auto& [field, value] : common)
            request.setValue(value, field);
        m_base = base;
        m_merged = request.allHTTPHeaderFields();
    }

private:
    // The id, version and device that m_fields was last built from, kept only to notice a change.
    QString m_uid;
    QString m_version;
    platform::DeviceProfile m_device;
    HeaderList m_fields;
    // An encoder's list and, in m_merged, the same list with the common fields set. The two are
    // cleared and replaced together, and an empty m_base means that nothing is remembered.
    HeaderList m_base;
    HeaderList m_merged;
};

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
    // Set before the caller can send anything. The caller gets a plain pointer and must not delete
    // it or keep it past its requests.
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
    // Without a policy from the caller, a GET does not read the local cache.
    return GET(urlString, parameters, platform::CachePolicy::ReloadIgnoringLocalCacheData, std::move(success),
               std::move(failure));
}

platform::RequestOperation* KPAFDataSource::GET(const QString& urlString, const QVariantMap& parameters,
                                                platform::CachePolicy cachePolicy, Success success,
                                                Failure failure)
{
    return GET(urlString, parameters, cachePolicy, nullptr, std::move(success), std::move(failure));
}

platform::RequestOperation* KPAFDataSource::GET(const QString& urlString, const QVariantMap& parameters,
                                                platform::CachePolicy cachePolicy, Usable usable, Success success,
                                                Failure failure)
{
    platform::URLRequest request = requestSerializer().requestWithMethod(QStringLiteral("GET"), urlString, parameters);
    // The policy has to be on the request before the operation is made from it.
    request.setCachePolicy(cachePolicy);
    platform::RequestOperation* operation =
        HTTPRequestOperationWithRequest(request, std::move(success), std::move(failure));
    // Replaces the default test that HTTPRequestOperationWithRequest has just set. It is done
    // before queuing, because once queued the operation may already be handling its reply on
    // another thread.
    if (usable)
        operation->setCacheAdmission(std::move(usable));
    operationQueue()->addOperation(operation);
    return operation;
}

platform::RequestOperation* KPAFDataSource::POSTJSON(const QString& urlString, const QVariantMap& parameters,
                                                     Success success, Failure failure)
{
    // A serializer local to this call, so the instance's own encoder stays as it is for other
    // requests.
    platform::JSONRequestSerializer serializer;
    return enqueue(serializer.requestWithMethod(QStringLiteral("POST"), urlString, parameters), std::move(success),
                   std::move(failure));
}

platform::RequestOperation* KPAFDataSource::HTTPRequestOperationWithRequest(const platform::URLRequest& request,
                                                                            Success success, Failure failure)
{
    platform::URLRequest withHeaders = request;
    addHeaderForRequest(withHeaders);
    // Stays empty when the caller gave no failure block; wrapping an empty one would make the
    // wrapper call a function that is not there.
    Failure wrappedFailure;
    if (failure) {
        wrappedFailure = [failure = std::move(failure)](platform::RequestOperation* operation,
                                                        const platform::Error& error) {
            if (authErrorCode(error))
                failure(operation, error);
        };
    }
    // The base class is named explicitly, as a plain call would come back to this override without
    // end.
    platform::RequestOperation* operation = platform::RequestManager::HTTPRequestOperationWithRequest(
        withHeaders, std::move(success), std::move(wrappedFailure));
    // A reply the caller cannot use never replaces one it could.
    operation->setCacheAdmission(&KPAFDataSource::statusIsNormal);
    return operation;
}

void KPAFDataSource::addHeaderForRequest(platform::URLRequest& request) const
{
    CommonHeaders::shared().addTo(request);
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
        // The range is tested on the number itself, which agrees with its whole part: 299.9 passes
        // as 299 and 199.9 fails as 199.
        return number >= 200.0 && number < 300.0;
    }
    case QJsonValue::String:
        // Text after the digits is ignored, so "200 OK" is accepted, while "OK 200" reads as 0 and
        // is refused.
        value = leadingInteger(status.toString());
        break;
    case QJsonValue::Bool:
        // Gives 1 or 0, so a reply with a true or false status is never normal.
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

bool KPAFDataSource::statusIs200(const QJsonValue& reply)
{
    // Converting something that is no object gives an empty one, so this line may come before the
    // kind is tested. A status of 201 passes statusIsNormal but fails here.
    const QJsonObject envelope = reply.toObject();
    return reply.isObject() && KPJson::isKind(envelope.value(QLatin1StringView("status")), KPJson::Kind::Number)
           && KPJson::integer(envelope, QLatin1StringView("status")) == 200;
}

bool KPAFDataSource::authErrorCode(const platform::Error& error)
{
    // Only the code is compared. Every other error, such as a timeout, gives true and so reaches
    // the caller's failure block.
    return error.code() != platform::URLError::kCancelled;
}

#include "moc_KPAFDataSource.cpp"
