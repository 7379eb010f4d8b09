#pragma once
// One caller's request for a picture, as the image downloader hands it out. Shared
// between the caller, the downloader and the per-view load slots; once cancelled,
// the downloader calls none of its blocks. Cancel it on the main thread to stop the
// transfer as well (when no other request wants the same picture); a cancel from
// another thread only guarantees that no block runs afterwards.

#include <QPointer>
#include <QString>
#include <QUrl>

#include <atomic>

namespace platform {

class ImageDownloader;

class ImageOperation final {
public:
    explicit ImageOperation(QUrl url) : m_url(std::move(url)) {}
    ImageOperation(const ImageOperation&) = delete;
    ImageOperation& operator=(const ImageOperation&) = delete;

    [[nodiscard]] const QUrl& url() const { return m_url; }
    // Safe to call more than once, from any thread, also after the end.
    void cancel();
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }
    // Whether the final result was handed over (not set by a cancel).
    [[nodiscard]] bool isFinished() const { return m_finished.load(); }

private:
    friend class ImageDownloader;

    QUrl m_url;
    QString m_taskKey;  // the downloader's transfer it waits for (main thread)
    QPointer<ImageDownloader> m_downloader;  // main thread only
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_finished{false};
};

}  // namespace platform
