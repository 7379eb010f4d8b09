#pragma once
// Holds the platform's picture picker for a screen: presents it with a source
// (0 photo library, 1 camera), editing on, in the default (dark content) status bar
// style for its light bar, which the screen sets back when it shows again, and hands
// the picked picture (the edited one, else the original) to its completion block once
// the picker is gone. While a file picked from the album is read, the kit's loading
// view shows on the picker, from the tap until the picker goes with the picture or the
// failure block has the message (the picker's tip takes its place). A picture the
// picker could not read reaches the failure block with its message. A picture of the album too big to read shows the
// picture of one that cannot be shown. An album with no picture shows the kit's empty view, whose reload button walks
// the folders again. Owned by the screen that uses it; main thread.

#include "platform/ui/controllers/ImagePickerController.h"

#include "ui/KPStatusView.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

namespace platform {
class ViewController;
}  // namespace platform

class KPImagePickerDelegate final : public QObject,
                                    public platform::ImagePickerControllerDelegate,
                                    public KPStatusViewDelegate {
    Q_OBJECT
public:
    explicit KPImagePickerDelegate(QObject* parent = nullptr);
    ~KPImagePickerDelegate() override;

    // The picker being shown, or null.
    [[nodiscard]] platform::ImagePickerController* imagePicker() const { return m_imagePicker; }
    void setImagePickerCompletionBlock(std::function<void(const QImage&)> block) { m_completion = std::move(block); }
    void setImagePickerFailureBlock(std::function<void(const QString&)> block) { m_failure = std::move(block); }
    // The pixels a picture from the album must cover at least: a larger one is read
    // only that large (ImagePickerController::setPictureCoverSize). Empty reads it whole.
    void setPictureCoverSize(const QSize& pixels) { m_coverSize = pixels; }

    // false when the source is not available (no picker is shown).
    bool presentFromController(platform::ViewController* controller, int sourceType);

    void imagePickerDidFinishPickingImage(platform::ImagePickerController* picker, const QImage& original,
                                          const QImage& edited) override;
    void imagePickerDidCancel(platform::ImagePickerController* picker) override;
    void imagePickerDidFail(platform::ImagePickerController* picker, const QString& message) override;
    void imagePickerWillReadPicture(platform::ImagePickerController* picker) override;
    platform::View* viewForEmptyLibrary(platform::ImagePickerController* picker, const QRectF& frame) override;
    QImage imageForPictureTooBig(platform::ImagePickerController* picker) override;
    void reloadRequestData(KPStatusView* statusView) override;

    // What the empty album says.
    static constexpr char kEmptyAlbumText[] = "相册中暂无照片";

private:
    void letGo(platform::ImagePickerController* picker);

    QPointer<platform::ImagePickerController> m_imagePicker;
    std::function<void(const QImage&)> m_completion;
    std::function<void(const QString&)> m_failure;
    QSize m_coverSize;
    // Whether the loading view shows on the picker for a file being read.
    bool m_reading = false;
};
