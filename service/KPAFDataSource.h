#pragma once
// The client's one road to the service. Every owner (screen, controller, service
// object) makes its own instance; it adds the common request headers to every
// request, accepts only JSON replies with an HTTP status from 200 to 299, keeps the
// GET replies it can use in the shared response cache (so a cache-only GET can read
// them back; a reply it cannot use never replaces a stored one) and reports nothing
// for a cancelled request. Destroying an instance cancels its requests. Blocks run on
// the main thread. Main thread.

#include "platform/net/RequestManager.h"

#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class KPAFDataSource : public platform::RequestManager {
    Q_OBJECT
public:
    // success(operation, decoded reply): the reply is undefined for an empty body.
    using Success = platform::RequestOperation::Success;
    // failure(operation, error): never called for a cancelled request.
    using Failure = platform::RequestOperation::Failure;
    using ConstructingBody = platform::RequestManager::ConstructingBody;
    // Whether a decoded GET reply is one its caller can use, and so may replace the
    // stored one; called on a worker thread. The default is statusIsNormal.
    using Usable = std::function<bool(const QJsonValue& reply)>;

    explicit KPAFDataSource(QObject* parent = nullptr);
    ~KPAFDataSource() override;

    // A new client for one owner.
    [[nodiscard]] static std::unique_ptr<KPAFDataSource> manager();
    // A new client that deletes itself once its requests are done, for callers that
    // send a request without keeping a client. With a context it also dies with it
    // (cancelling its requests).
    [[nodiscard]] static KPAFDataSource* transient(QObject* context = nullptr);

    // Installs the shared response cache (4 MiB in memory, 100 MiB on disk) and
    // switches the network-activity indicator on. Once at start-up.
    static void urlCacheInitialization();
    // Removes every cached reply. Any thread.
    static void clearAllURLCache();
    // Removes the cached replies of the requests that carried passport (at log-out);
    // nothing for an empty passport. Main thread.
    static void clearURLCacheForPassport(const QString& passport);

    // GETs of absolute URLs; without a policy they load from the network and ignore
    // the cache (policy 1). The operation is already queued.
    platform::RequestOperation* GET(const QString& urlString, Success success, Failure failure);
    platform::RequestOperation* GET(const QString& urlString, const QVariantMap& parameters, Success success,
                                    Failure failure);
    platform::RequestOperation* GET(const QString& urlString, const QVariantMap& parameters,
                                    platform::CachePolicy cachePolicy, Success success, Failure failure);
    // The same with the caller's own test of a usable reply (see Usable).
    platform::RequestOperation* GET(const QString& urlString, const QVariantMap& parameters,
                                    platform::CachePolicy cachePolicy, Usable usable, Success success,
                                    Failure failure);
    // Form POST, and multipart POST whose block appends the file parts.
    using platform::RequestManager::POST;
    // POST with the parameters as a JSON body, whatever this instance's encoder.
    platform::RequestOperation* POSTJSON(const QString& urlString, const QVariantMap& parameters, Success success,
                                         Failure failure);

    // Every request of the instance passes here: the common headers are added, a
    // cancelled request's failure is dropped, and only a reply with a normal envelope
    // is stored. Not yet queued.
    platform::RequestOperation* HTTPRequestOperationWithRequest(const platform::URLRequest& request,
                                                                Success success, Failure failure) override;

    // Sets the eleven common headers on the request.
    void addHeaderForRequest(platform::URLRequest& request) const;

    // The envelope test: the reply is an object whose "status" (a number or a
    // numeric text) reads as an integer from 200 to 299.
    [[nodiscard]] static bool statusIsNormal(const QJsonValue& reply);
    // The stricter test of the replies whose "data" a list reads and keeps (search
    // results, the filtered list, the my-films shelf): the reply is an object whose
    // "status" is a number, or a text that is one, that reads as the integer 200.
    [[nodiscard]] static bool statusIs200(const QJsonValue& reply);
    // False only for the "cancelled" error (-999).
    [[nodiscard]] static bool authErrorCode(const platform::Error& error);
};
