#pragma once
// The home page's cached channel reply read ahead for the start: from the process's
// first moments (before the application object), a worker thread reads the reply
// stored by an earlier start and decodes it as the data source would, so that the home
// page's first, cache-only load takes it straight away (with the channel's records
// made from it) instead of going through an operation, the cache's reader thread and
// the decoder while the main thread builds the window. Only a reply that reads and
// decodes cleanly is handed out, once; anything else leaves the load to
// the data source, which reports it as ever. Started by the start's preparation
// (shell/KPStartPreparation). A service of the container (dropped with it, after its
// read ends); prepare and take on the main thread.

#include "catalogue/KPSectionModel.h"

#include <QJsonValue>
#include <QUrl>

#include <future>
#include <optional>

namespace platform {
class ResponseCache;
}

class KPRecommendCachedPage final {
public:
    struct Page {
        QJsonValue reply;
        // The channel's records, read off the main thread too; none when they are not
        // sound (KPRecommendModel::read).
        std::optional<KPRecommendModel> model;
    };

    KPRecommendCachedPage();
    ~KPRecommendCachedPage();
    KPRecommendCachedPage(const KPRecommendCachedPage&) = delete;
    KPRecommendCachedPage& operator=(const KPRecommendCachedPage&) = delete;

    [[nodiscard]] static KPRecommendCachedPage& shared();

    // Starts reading the cached reply of the home channel; an earlier read not taken
    // is dropped.
    void prepare();
    // The decoded reply read for this URL (waiting for the read when it is still
    // going), once; nothing when none was prepared for it or it did not read cleanly.
    [[nodiscard]] std::optional<Page> take(const QUrl& url);

    // The URL a GET of this URL text asks for, as the data source's encoder makes it.
    [[nodiscard]] static QUrl requestURL(const QString& urlString);

private:
    platform::ResponseCache* m_cache;
    QUrl m_url;
    std::future<std::optional<Page>> m_read;
};
