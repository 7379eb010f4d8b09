#pragma once
// The platform's picture picker: a full-screen modal page that hands back one
// picture from the photo library or the camera. The library is the photo album's
// pictures (photos::PhotoAlbum::pictures(): the desktop's Pictures folder and the
// client's own), newest first, as a grid of thumbnails read on a worker; a tap picks
// one. The camera is the desktop's (camera::FrameSource): a live picture while the
// picker shows and a shutter that takes the frame on screen; a camera that cannot be
// opened is told to the delegate as a failure, and the shutter takes nothing. Tests
// pick through pickImage() / pickFile() and cancel(). With editing on, the edited
// picture is the original's centred square, as the phone's crop box starts. A file
// that does not decode as a picture, or whose size passes kMaxPixels, is refused: the
// delegate hears the failure with a message. Presented by its owner; main thread.

#include "platform/ui/controllers/ViewController.h"

#include <QImage>
#include <QPointer>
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
};

class ImagePickerController final : public ViewController {
    Q_OBJECT
public:
    enum class SourceType { PhotoLibrary = 0, Camera = 1 };
    // A picture bigger than this many pixels is not decoded.
    static constexpr qint64 kMaxPixels = 40LL * 1000 * 1000;

    explicit ImagePickerController(QObject* parent = nullptr);
    ~ImagePickerController() override;

    // The library always; the camera where the desktop has one (or pictures are fed).
    [[nodiscard]] static bool isSourceTypeAvailable(SourceType type);
    // What the delegate hears when the camera cannot be opened.
    static constexpr char kNoCameraMessage[] = "此设备没有可用的相机";
    // Reads a picture file within the limits; a null picture and the reason otherwise.
    [[nodiscard]] static QImage readPicture(const QString& path, QString* error = nullptr);

    [[nodiscard]] SourceType sourceType() const { return m_sourceType; }
    void setSourceType(SourceType type) { m_sourceType = type; }
    [[nodiscard]] bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    [[nodiscard]] ImagePickerControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }

    // What the user does.
    void pickImage(const QImage& image);
    // false (and the delegate hears why) when the file is not a usable picture.
    bool pickFile(const QString& path);
    // The camera's shutter: false when there is no frame on screen to take.
    bool takePicture();
    void cancel();

    // The library's files as shown, and their thumbnails (null until read).
    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] QImage thumbnailAt(int index) const;
    // The camera's session (null for the library).
    [[nodiscard]] camera::CaptureSession* captureSession() const;
    [[nodiscard]] Button* shutterButton() const;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

private:
    void loadThumbnails(double side);

    ImagePickerControllerDelegate* m_delegate = nullptr;
    SourceType m_sourceType = SourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    QStringList m_files;
    QList<QPointer<ImageView>> m_tiles;
    // Set when the picker goes: the worker reading thumbnails stops.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);
    QPointer<camera::CaptureSession> m_session;
    QPointer<Button> m_shutter;
    bool m_cameraFailed = false;
};

}  // namespace platform
