/*
 * Opens a URL in a paused pipeline and reports the outcome to a stored completion.
 * loadValuesAsynchronously() starts the load; the pipeline's events, the timeout, an unsupported
 * URL and cancelLoading() all lead to finish(), where the first to arrive settles the status. A
 * loaded pipeline then waits, without events, for takePipeline(), while any other outcome discards
 * it.
 */
#include "platform/media/UrlAsset.h"

#include "platform/foundation/Dispatch.h"
#include "platform/media/MediaBackend.h"
#include "platform/media/MediaError.h"

#include <QFileInfo>

namespace platform {

namespace {

int g_loadTimeoutMs = 0;
constexpr int kDefaultLoadTimeoutMs = 20000;

}  // namespace

UrlAsset::UrlAsset(const QUrl& url, bool preferPreciseDurationAndTiming, QObject* parent)
    : QObject(parent), m_url(url), m_precise(preferPreciseDurationAndTiming)
{
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish(KeyStatus::Failed, MediaError::make(MediaError::kTimedOut)); });
}

// The pipeline stops and goes later: the asset may go from inside one of its reports.
UrlAsset::~UrlAsset() = default;

int UrlAsset::loadTimeoutMs()
{
    return g_loadTimeoutMs > 0 ? g_loadTimeoutMs : kDefaultLoadTimeoutMs;
}

void UrlAsset::setLoadTimeoutMs(int ms)
{
    g_loadTimeoutMs = ms;
}

QUrl UrlAsset::sourceFor(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("file"))
        return url;
    // A bare absolute path has no scheme and becomes a file URL; a relative one falls through to
    // the invalid result.
    if (scheme.isEmpty() && QFileInfo(url.path()).isAbsolute())
        return QUrl::fromLocalFile(url.path());
    return {};
}

void UrlAsset::loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion)
{
    for (const QString& key : keys) {
        if (!m_keys.contains(key))
            m_keys.append(key);
    }
    m_completion = std::move(completion);
    // A settled load is not repeated, even a failed one: the completion runs on a later turn and
    // finds the stored outcome.
    if (m_status == KeyStatus::Loaded || m_status == KeyStatus::Failed || m_status == KeyStatus::Cancelled) {
        Dispatch::mainAsync(this, [this] {
            if (auto done = std::exchange(m_completion, {}))
                done();
        });
        return;
    }
    // Keys added now join the load under way, since one status serves them all.
    if (m_status == KeyStatus::Loading)
        return;
    m_status = KeyStatus::Loading;
    const QUrl source = sourceFor(m_url);
    if (!source.isValid()) {
        // The status stays Loading until that turn, so a cancelLoading() before it still wins.
        Dispatch::mainAsync(this, [this] {
            finish(KeyStatus::Failed, MediaError::make(MediaError::kUnsupportedURL, m_url.toString()));
        });
        return;
    }
    m_pipeline = media::makePipeline();
    media::Pipeline::Events events;
    events.mediaStatusChanged = [this](media::Pipeline::MediaStatus status) {
        if (status == media::Pipeline::MediaStatus::Loaded)
            finish(KeyStatus::Loaded, Error());
        else if (status == media::Pipeline::MediaStatus::Invalid)
            finish(KeyStatus::Failed, media::errorOf(*m_pipeline));
    };
    events.errorOccurred = [this] { finish(KeyStatus::Failed, media::errorOf(*m_pipeline)); };
    m_pipeline->setEvents(std::move(events));
    m_timeout.start(loadTimeoutMs());
    // A report during setSource() may run finish(), which empties m_pipeline; the discarded
    // pipeline goes later, so this pointer still serves for pause().
    media::Pipeline* pipeline = m_pipeline.get();
    pipeline->setSource(source);
    // Asked to pause, the back end prerolls and hands its first picture to the sink at
    // once; left stopped it decodes nothing until play, and then starts late.
    pipeline->pause();
}

void UrlAsset::finish(KeyStatus status, const Error& error)
{
    // Later outcomes are ignored, such as a timeout after a cancel; cancelling before any load
    // leaves the status Unknown.
    if (m_status != KeyStatus::Loading)
        return;
    m_status = status;
    m_error = error;
    m_timeout.stop();
    // The callbacks capture this, and a loaded pipeline may outlive the asset once it is taken
    // over.
    if (m_pipeline)
        m_pipeline->setEvents({});
    // Discarded, it goes later: this may run inside one of its reports.
    if (status != KeyStatus::Loaded)
        m_pipeline.reset();
    // Reported from the event loop, as the phone reports from its own queue.
    Dispatch::mainAsync(this, [this] {
        if (auto done = std::exchange(m_completion, {}))
            done();
    });
}

UrlAsset::KeyStatus UrlAsset::statusOfValue(const QString& key, Error* error) const
{
    // A key that was never requested reads Unknown even after a successful load, and the error is
    // left untouched.
    if (!m_keys.contains(key))
        return KeyStatus::Unknown;
    if (error)
        *error = m_error;
    return m_status;
}

void UrlAsset::cancelLoading()
{
    finish(KeyStatus::Cancelled, Error());
}

media::PipelinePtr UrlAsset::takePipeline()
{
    return std::move(m_pipeline);
}

}  // namespace platform

#include "moc_UrlAsset.cpp"
