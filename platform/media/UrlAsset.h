#pragma once
// A stream or file to play, as the phone's URL asset: its values ("tracks",
// "playable") load asynchronously, each with a status and, when it failed, an error.
// Loading opens the stream in a back-end pipeline (see MediaPipeline.h) that the first player item made from the asset takes over, so the stream
// is fetched once. Owned by its creator; main thread.
//
// Differences from the phone: both values load together and succeed when the back end
// has opened the stream (LoadedMedia); an http or https URL is a network stream, a
// file URL or an absolute path a local file, anything else fails at once; a stream
// that opens nothing within loadTimeoutMs() fails as timed out.

#include "platform/media/MediaPipeline.h"
#include "platform/net/Error.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace platform {

class UrlAsset : public QObject {
    Q_OBJECT
public:
    enum class KeyStatus { Unknown, Loading, Loaded, Failed, Cancelled };

    // preferPreciseDurationAndTiming is kept for callers that ask; the back end always
    // reports the stream's own duration.
    explicit UrlAsset(const QUrl& url, bool preferPreciseDurationAndTiming = false, QObject* parent = nullptr);
    ~UrlAsset() override;

    [[nodiscard]] QUrl url() const { return m_url; }
    [[nodiscard]] bool prefersPreciseDurationAndTiming() const { return m_precise; }

    // Loads the keys; completion runs on the main thread when none is loading any
    // more (also after cancelLoading()), never before this returns.
    void loadValuesAsynchronously(const QStringList& keys, std::function<void()> completion);
    [[nodiscard]] KeyStatus statusOfValue(const QString& key, Error* error = nullptr) const;
    void cancelLoading();

    [[nodiscard]] static int loadTimeoutMs();
    // Tests shorten the wait; 0 goes back to the default.
    static void setLoadTimeoutMs(int ms);

    // For PlayerItem: the opened pipeline, once (null afterwards or when none opened).
    media::PipelinePtr takePipeline();
    // The URL as the back end opens it; invalid when unsupported.
    [[nodiscard]] static QUrl sourceFor(const QUrl& url);

private:
    void finish(KeyStatus status, const Error& error);

    QUrl m_url;
    bool m_precise = false;
    QStringList m_keys;
    KeyStatus m_status = KeyStatus::Unknown;
    Error m_error;
    std::function<void()> m_completion;
    media::PipelinePtr m_pipeline;
    QTimer m_timeout;
};

}  // namespace platform
