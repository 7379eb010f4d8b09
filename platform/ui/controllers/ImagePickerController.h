#pragma once
// The platform's picture picker: a full-screen modal page that hands back one
// picture from the photo library or the camera. The library is the photo album's
// pictures (photos::PhotoAlbum::pictures(): the desktop's Pictures folder with its
// subfolders, and the client's own), newest first, as a grid of thumbnails; a worker
// walks the folders and reads each thumbnail at the tile's pixels, and a tile comes
// once its thumbnail is read, so a file that cannot be read as a picture never shows.
// A tap picks one: the file is read again on a worker, at pictureCoverSize() when one
// is set. Pictures are read at the size asked while decoding where their format allows
// (JPEG by its decoder; every PNG, an icon's too, BMP, GIF and PBM/PGM/PPM row by row
// through ScaledPng, ScaledBmp, ScaledGif and ScaledPnm), so a tile or a cover costs
// little whatever the picture's size; a picture of a format read whole (ICO, XBM, XPM)
// that would pass the readers' allocation limit is left out. A library with no picture
// shows the delegate's view for it. The camera is the desktop's (camera::FrameSource):
// a live picture while the picker shows and a shutter that takes the frame on screen;
// a camera that cannot be opened is told to the delegate as a failure, and the
// shutter takes nothing. Tests pick through pickImage() / pickFile() and cancel().
// With editing on, the edited picture is the original's centred square, as the
// phone's crop box starts. A file that does not decode as a picture, or whose bytes
// are cut short or damaged (PictureCheck), is left out of the library quietly, and
// refused when picked: the delegate hears the failure with a message.
// Presented by its owner; main thread.

#include "platform/ui/controllers/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

namespace platform {

namespace camera {
class CaptureSession;
}  // namespace camera

class Button;
class ImageView;
class ImagePickerController;
class ScrollView;

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // edited is the cropped picture when editing is on, else null.
    virtual void imagePickerDidFinishPickingImage(ImagePickerController* picker, const QImage& original,
                                                  const QImage& edited) = 0;
    // The default dismisses the picker.
    virtual void imagePickerDidCancel(ImagePickerController* picker);
    // A picture that could not be read; the default does nothing (the picker stays).
    virtual void imagePickerDidFail(ImagePickerController* picker, const QString& message);
    // The view shown in the grid's place, at frame, once the library is read and has
    // no picture; the picker takes it and drops it when the library is read again.
    // The default shows none.
    virtual View* viewForEmptyLibrary(ImagePickerController* picker, const QRectF& frame);
};

class ImagePickerController final : public ViewController {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary = 0, Camera = 1 };
    explicit ImagePickerController(QObject* parent = nullptr);
    ~ImagePickerController() override;

    // The library always; the camera where the desktop has one (or pictures are fed).
    [[nodiscard]] static bool isSourceTypeAvailable(SourceType type);
    // What the delegate hears when the camera cannot be opened.
    static constexpr char kNoCameraMessage[] = "此设备没有可用的相机";
    // Reads a picture file in its upright orientation, scaled down, keeping its
    // proportions, to the least size that covers cover (whole when cover is empty or
    // the picture is no larger); a null picture and the reason otherwise. Any thread.
    [[nodiscard]] static QImage readPicture(const QString& path, const QSize& cover = QSize(),
                                            QString* error = nullptr);

    [[nodiscard]] SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType type) { m_sourceType = type; }
    [[nodiscard]] bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    [[nodiscard]] ImagePickerControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }
    // The pixels a picked file must cover at least; a larger picture is read scaled
    // down to that (the phone hands back pictures of about its screen's size). Empty
    // (the default) reads it whole.
    [[nodiscard]] QSize pictureCoverSize() const { return m_coverSize; }
    void setPictureCoverSize(const QSize& pixels) { m_coverSize = pixels; }

    // What the user does.
    void pickImage(const QImage& image);
    // Reads the file on a worker; then the delegate hears the picture (as pickImage) or
    // why it could not be read, on the main thread, never before this returns. A file
    // picked while another is being read is let go.
    void pickFile(const QString& path);
    // The camera's shutter: false when there is no frame on screen to take.
    bool takePicture();
    void cancel();

    // The library's files shown so far, and their thumbnails; whether every file of the
    // library was read (or tried).
    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] QImage thumbnailAt(int index) const;
    [[nodiscard]] bool isLibraryRead() const { return m_libraryRead; }
    // Walks the folders again, the tiles shown so far dropped (pictures added since);
    // nothing while a walk is under way.
    void reloadLibrary();
    // What the picker shows over an empty library (viewForEmptyLibrary's), or null.
    [[nodiscard]] View* emptyLibraryView() const;
    // The camera's session (null for the library).
    [[nodiscard]] camera::CaptureSession* captureSession() const;
    [[nodiscard]] Button* shutterButton() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

private:
    void loadLibrary();
    void addTile(const QString& path, const QImage& thumbnail);
    void libraryDidRead();

    ImagePickerControllerDelegate* m_delegate = nullptr;
    SourceType m_sourceType = SourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    QSize m_coverSize;
    bool m_picking = false;
    QStringList m_files;
    QList<QPointer<ImageView>> m_tiles;
    QPointer<ScrollView> m_grid;
    double m_tileSide = 0;
    bool m_libraryRead = false;
    QPointer<View> m_emptyView;
    // Set when the picker goes: the worker reading thumbnails stops.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    QPointer<camera::CaptureSession> m_session;
    QPointer<Button> m_shutter;
    bool m_cameraFailed = false;
};

}  // namespace platform
