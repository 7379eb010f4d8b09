#include "personal/KPImagePickerDelegate.h"

#include "service/KPAFDataSource.h"
#include "ui/KPHubView.h"

#include "platform/foundation/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <utility>

KPImagePickerDelegate::KPImagePickerDelegate(QObject* parent) : QObject(parent) {}

KPImagePickerDelegate::~KPImagePickerDelegate()
{
    if (m_imagePicker)
        m_imagePicker->setDelegate(nullptr);
}

bool KPImagePickerDelegate::presentFromController(platform::ViewController* controller, int sourceType)
{
    const auto type = sourceType == 1 ? platform::ImagePickerController::SourceType::Camera
                                      : platform::ImagePickerController::SourceType::PhotoLibrary;
    if (!controller || !platform::ImagePickerController::isSourceTypeAvailable(type) || m_imagePicker)
        return false;
    auto* picker = new platform::ImagePickerController();
    picker->setSourceType(type);
    picker->setAllowsEditing(true);
    picker->setPictureCoverSize(m_coverSize);
    picker->setDelegate(this);
    m_imagePicker = picker;
    controller->presentViewController(picker, true);
    // The picker's bar is light: the status bar's content turns dark over it.
    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::Default);
    return true;
}

void KPImagePickerDelegate::imagePickerDidFinishPickingImage(platform::ImagePickerController* picker,
                                                             const QImage& original, const QImage& edited)
{
    const QImage image = edited.isNull() ? original : edited;
    auto completion = m_completion;
    QPointer<KPImagePickerDelegate> self(this);
    picker->dismissViewController(true, [self, completion, image] {
        if (self && completion && !image.isNull())
            completion(image);
    });
    letGo(picker);
}

void KPImagePickerDelegate::imagePickerDidCancel(platform::ImagePickerController* picker)
{
    picker->dismissViewController(true);
    letGo(picker);
}

void KPImagePickerDelegate::letGo(platform::ImagePickerController* picker)
{
    // The closing picker may still end its read of the folders after this helper has
    // gone with its screen: it must not call back into it.
    picker->setDelegate(nullptr);
    m_imagePicker = nullptr;
    m_reading = false;
}

void KPImagePickerDelegate::imagePickerDidFail(platform::ImagePickerController* picker, const QString& message)
{
    // The message takes the loading view's place; a failure block that says nothing
    // still takes it away.
    if (std::exchange(m_reading, false))
        KPHubView::hideLoadingView(picker->view(), false);
    if (m_failure)
        m_failure(message);
}

void KPImagePickerDelegate::imagePickerWillReadPicture(platform::ImagePickerController* picker)
{
    m_reading = true;
    KPHubView::showLoadingToView(picker->view(), QString());
}

platform::View* KPImagePickerDelegate::viewForEmptyLibrary(platform::ImagePickerController*, const QRectF& frame)
{
    auto* empty = new KPStatusView(frame, 6);
    empty->labTitle()->setText(QString::fromUtf8(kEmptyAlbumText));
    // The kit's button is drawn for dark pages, where it reads as a button; on the
    // album's light sheet it would look disabled. It takes the sheet's own blue, as
    // its 取消 has, and fades while held.
    const QColor blue(0, 122, 255);
    platform::Button* reload = empty->reloadButton();
    reload->setBackgroundImage(QImage(), platform::ControlStateNormal);
    reload->setBackgroundImage(QImage(), platform::ControlStateHighlighted);
    reload->setBorderWidth(1);
    reload->setBorderColor(blue);
    reload->setCornerRadius(4);
    reload->setTitleColor(blue, platform::ControlStateNormal);
    reload->setTitleColor(QColor(0, 122, 255, 90), platform::ControlStateHighlighted);
    empty->setDelegate(this);
    return empty;
}

QImage KPImagePickerDelegate::imageForPictureTooBig(platform::ImagePickerController*)
{
    return platform::Bundle::image(QStringLiteral("photoNone"));
}

void KPImagePickerDelegate::reloadRequestData(KPStatusView*)
{
    if (m_imagePicker)
        m_imagePicker->reloadLibrary();
}

#include "moc_KPImagePickerDelegate.cpp"
