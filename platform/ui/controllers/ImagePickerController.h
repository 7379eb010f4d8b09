#pragma once
// The platform's picture picker: a full-screen modal page that hands back one
// picture from the photo library or the camera. There is no photo library or camera
// on this platform: the library is the folder photoLibraryFolder() (pictures shown
// as a grid of thumbnails; a tap picks one), and the camera is available only when a
// test or the demo run says so (setCameraAvailable), its "shot" being a picture they
// give. Tests pick through pickImage() / pickFile() and cancel(). With editing on,
// the edited picture is the original's centred square, as the phone's crop box
// starts. A file that does not decode as a picture, or whose size passes
// kMaxPixels, is refused: the delegate hears the failure with a message. Presented
// by its owner; main thread.

#include "platform/ui/controllers/ViewController.h"

#include <QImage>
#include <QPointer>
#include <QString>

namespace platform {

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

    [[nodiscard]] static bool isSourceTypeAvailable(SourceType type);
    static void setCameraAvailable(bool available);
    // The picture the camera's shutter takes (a grey frame when none is set).
    static void setCameraShot(const QImage& shot);
    // Root/Documents/"PhotoLibrary", made when missing.
    [[nodiscard]] static QString photoLibraryFolder();
    // The pictures of the library, newest first.
    [[nodiscard]] static QStringList libraryFiles();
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
    void cancel();

    void viewDidLoad() override;
    [[nodiscard]] unsigned supportedInterfaceOrientations() const override;

private:
    ImagePickerControllerDelegate* m_delegate = nullptr;
    SourceType m_sourceType = SourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    QStringList m_files;
};

}  // namespace platform
