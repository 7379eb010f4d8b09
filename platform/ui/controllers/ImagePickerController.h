#pragma once
// The platform's picture picker: a full-screen modal page that hands back one
// picture from the photo library or the camera. The library is the photo album's
// pictures (photos::PhotoAlbum::pictures(): the desktop's Pictures folder with its
// subfolders, and the client's own), newest first, as a grid of thumbnails. A walk of
// the folders looks at each file (PictureReader::plan) and offers it a tile in that
// order; the thumbnails are read at the tile's pixels by the picture readers
// (PictureReads), a few at a time, each tile filled once its own is read, so a slow
// picture holds up only its own tile. A file that does not decode as a picture, or
// whose bytes are cut short or damaged, is left out quietly (its tile goes, should its
// read fail); one too big to read is offered with the delegate's picture for it and
// refused when picked. A tap picks one: the file is read again, at pictureCoverSize()
// when one is set, the delegate told as the read starts so that it can show a sign of
// work; one that cannot be read is told to the delegate with its message. Taps while
// a picked file is read pick nothing.
// Closing the picker stops its reads within a few rows. A library with no picture
// shows the delegate's view for it. The camera is the desktop's (camera::FrameSource):
// a live picture while the picker shows and a shutter that takes the frame on screen;
// a camera that cannot be opened is told to the delegate as a failure, and the
// shutter takes nothing. Tests pick through pickImage() / pickFile() and cancel().
// With editing on, the edited picture is the original's centred square, as the
// phone's crop box starts.
// Presented by its owner; main thread.

#include "platform/ui/controllers/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>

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
    // A file picked from the library is being read, which a large one may take seconds
    // to: the delegate hears the picture or why it could not be read next (unless the
    // picker is cancelled first). The default does nothing.
    virtual void imagePickerWillReadPicture(ImagePickerController* picker);
    // The view shown in the grid's place, at frame, once the library is read and has
    // no picture; the picker takes it and drops it when the library is read again.
    // The default shows none.
    virtual View* viewForEmptyLibrary(ImagePickerController* picker, const QRectF& frame);
    // What the tile of a picture too big to read shows, centred; the default is none
    // (the tile's grey).
    virtual QImage imageForPictureTooBig(ImagePickerController* picker);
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
    // Reads the file (PictureReader) ahead of the album's reads: the delegate hears
    // that it is read at once, then the picture (as pickImage) or why it could not be
    // read, on the main thread, never before this returns. A file picked while another
    // is being read is let go.
    void pickFile(const QString& path);
    // Whether a file picked is being read.
    [[nodiscard]] bool isReadingPicked() const { return m_picking; }
    // The camera's shutter: false when there is no frame on screen to take.
    bool takePicture();
    void cancel();

    // The library's files offered so far, a tile each, and their thumbnails (null
    // while one is read; the delegate's picture for one too big); whether every file of
    // the library was looked at and every thumbnail read (or tried).
    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] QImage thumbnailAt(int index) const;
    // The tile a tap on which picks the file (null past the last).
    [[nodiscard]] ImageView* tileAt(int index) const;
    [[nodiscard]] bool isTooBigAt(int index) const;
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
    struct Reads;
    struct Offer;

    void loadLibrary();
    void offerTile(const Offer& offer);
    void tileDidRead(const QString& path, const QImage& thumbnail);
    void placeTiles();
    void walkDidEnd();
    void libraryDidRead();
    void pickPlanned(const Offer& offer);

    ImagePickerControllerDelegate* m_delegate = nullptr;
    SourceType m_sourceType = SourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    QSize m_coverSize;
    bool m_picking = false;
    QStringList m_files;
    QList<QPointer<ImageView>> m_tiles;
    QList<bool> m_tooBig;
    QPointer<ScrollView> m_grid;
    double m_tileSide = 0;
    bool m_libraryRead = false;
    // The walk under way (a new one for each), whether it has ended, and the
    // thumbnails of its files still being read.
    int m_walk = 0;
    bool m_walked = false;
    int m_reading = 0;
    QPointer<View> m_emptyView;
    // The reads of the album and of the picture picked, which stop when the picker goes.
    std::unique_ptr<Reads> m_reads;
    QPointer<camera::CaptureSession> m_session;
    QPointer<Button> m_shutter;
    bool m_cameraFailed = false;
};

}  // namespace platform
