#pragma once
// A photo of the photo browser and the stills grid: a picture given by an http or
// https address, loaded on demand, with a caption. The application may also make a
// photo of a picture it holds, of a file it owns or of an asset of the photo album;
// an address never makes a photo read a file or the album.
//
// A load ends, with or without a picture, by posting kLoadingDidEndNotification (sender:
// the photo) on the main thread one event-loop turn later. While a download runs, each
// report whose expected size is known posts kProgressNotification (sender: the photo;
// user information kProgressKey, the fraction received as a float, and kPhotoKey, the
// photo). Pictures are decoded off the main thread and set on it. Unloading or
// cancelling ends a running load without a notification, and nothing that load
// finishes later sets a picture.
//
// Shared (std::shared_ptr) by the lists that hold it: the album page's, the browser's
// and the grid's. Main thread.

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace platform {
class ImageOperation;
}

class YqPhoto : public QObject {
    Q_OBJECT
public:
    static constexpr char kLoadingDidEndNotification[] = "YQPHOTO_LOADING_DID_END_NOTIFICATION";
    static constexpr char kProgressNotification[] = "YQPHOTO_PROGRESS_NOTIFICATION";
    static constexpr char kProgressKey[] = "progress";
    static constexpr char kPhotoKey[] = "photo";

    // A photo of a picture on the web; any other address loads nothing and ends
    // without a picture.
    [[nodiscard]] static std::shared_ptr<YqPhoto> photoWithURL(const QUrl& url);
    [[nodiscard]] static std::shared_ptr<YqPhoto> photoWithURL(const QString& url);
    [[nodiscard]] static std::shared_ptr<YqPhoto> photoWithImage(const QImage& image);
    // A file the application owns, read and decoded on a worker thread.
    [[nodiscard]] static std::shared_ptr<YqPhoto> photoWithFilePath(const QString& path);
    // An asset of the device's photo album, read on a worker thread.
    [[nodiscard]] static std::shared_ptr<YqPhoto> photoWithAssetURL(const QUrl& assetURL);

    explicit YqPhoto(const QUrl& url);
    ~YqPhoto() override;

    // The address given at creation (of any scheme; only the web ones load).
    [[nodiscard]] const QUrl& photoURL() const { return m_photoURL; }
    [[nodiscard]] const QString& filePath() const { return m_filePath; }
    [[nodiscard]] QString caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }

    // The loaded picture, or a null one.
    [[nodiscard]] virtual QImage underlyingImage() const { return m_underlyingImage; }
    virtual void setUnderlyingImage(const QImage& image) { m_underlyingImage = image; }
    // Starts a load unless one runs; a photo already holding its picture ends at once.
    virtual void loadUnderlyingImageAndNotify();
    virtual void performLoadUnderlyingImageAndNotify();
    // Drops the picture and ends a running load (no notification follows).
    virtual void unloadUnderlyingImage();
    // Ends a running load without dropping the picture; nothing when none runs.
    virtual void cancelAnyLoading();
    [[nodiscard]] bool isLoading() const { return m_loading; }

    // The load has ended: the notification follows on the next turn.
    void imageLoadingComplete();
    void postCompleteNotification();

private:
    enum class Source { URL, Image, File, Asset };
    YqPhoto() = default;
    // The end of a load of this generation; results of an older one are dropped.
    void finishLoad(quint64 generation, const QImage& image);
    void readOnWorker();

    Source m_source = Source::URL;
    QUrl m_photoURL;
    QString m_filePath;
    QImage m_image;  // the picture a photo was made with
    QString m_caption;
    QImage m_underlyingImage;
    bool m_loading = false;
    quint64 m_generation = 0;
    std::shared_ptr<platform::ImageOperation> m_operation;
};
