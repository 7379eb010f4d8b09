/*
 * Reads the home channel's cached reply on a worker thread and hands it over once. prepare fixes
 * the URL and starts the read; take matches the URL, waits for the worker and empties the future.
 * The worker uses only its own copies of the cache pointer and the URL, so the members stay with
 * the calling thread.
 */
#include "catalogue/KPRecommendCachedPage.h"

#include "catalogue/KPRecommendController.h"
#include "service/KPProxyProtocol.h"

#include "platform/foundation/Services.h"
#include "platform/foundation/StartTrace.h"
#include "platform/net/RequestSerializer.h"
#include "platform/net/ResponseCache.h"
#include "platform/net/ResponseSerializer.h"

KPRecommendCachedPage::KPRecommendCachedPage()
    : m_cache(&platform::ResponseCache::shared())  // made first, so it goes after this service
{
}

KPRecommendCachedPage::~KPRecommendCachedPage()
{
    // The read uses the response cache.
    if (m_read.valid())
        m_read.wait();
}

KPRecommendCachedPage& KPRecommendCachedPage::shared()
{
    return platform::Services::get<KPRecommendCachedPage>();
}

QUrl KPRecommendCachedPage::requestURL(const QString& urlString)
{
    return platform::HTTPRequestSerializer().requestWithMethod(QStringLiteral("GET"), urlString, {}).url();
}

void KPRecommendCachedPage::prepare()
{
    // A read still running is waited for before its URL and future are replaced, so two reads
    // never overlap.
    if (m_read.valid())
        m_read.wait();
    m_url = requestURL(
        KPProxyProtocol::recommendChannelUrlWithId(QString::fromLatin1(KPRecommendController::kHomeChannel)));
    m_read = std::async(std::launch::async, [cache = m_cache, url = m_url]() -> std::optional<Page> {
        platform::StartTrace::mark("readCachedHomePage:begin");
        // A cache miss and a decoding error both end as an empty result, which take returns like
        // any other.
        const std::optional<platform::ResponseCache::Entry> entry = cache->cachedResponse(url);
        if (!entry)
            return std::nullopt;
        platform::Error error;
        Page page;
        page.reply = platform::JSONResponseSerializer().responseObject(entry->response, entry->data, &error);
        if (!error.isNull())
            return std::nullopt;
        page.model = KPRecommendModel::read(page.reply);
        platform::StartTrace::mark("readCachedHomePage:end");
        return page;
    });
}

std::optional<KPRecommendCachedPage::Page> KPRecommendCachedPage::take(const QUrl& url)
{
    // Another URL leaves the read in place for a later matching call.
    if (!m_read.valid() || url != m_url)
        return std::nullopt;
    platform::StartTrace::mark("cachedHomePage:take");
    // get blocks until the worker ends and leaves the future invalid, so a second take finds
    // nothing.
    std::optional<Page> page = m_read.get();
    platform::StartTrace::mark("cachedHomePage:taken");
    return page;
}
