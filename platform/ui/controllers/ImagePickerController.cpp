#include "platform/ui/controllers/ImagePickerController.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Services.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>

namespace platform {

namespace {

// The camera as tests and the screens tool script it: a service of the container.
struct ScriptedCamera {
    bool available = false;
    QImage shot;
};

ScriptedCamera& scriptedCamera()
{
    return Services::get<ScriptedCamera>();
}

constexpr double kBarHeight = 64;
constexpr int kColumns = 4;
constexpr double kGap = 2;

}  // namespace

void ImagePickerControllerDelegate::imagePickerDidCancel(ImagePickerController* picker)
{
    picker->dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerDidFail(ImagePickerController*, const QString&) {}

ImagePickerController::ImagePickerController(QObject* parent) : ViewController(parent) {}

ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(SourceType type)
{
    return type == SourceType::PhotoLibrary || scriptedCamera().available;
}

void ImagePickerController::setCameraAvailable(bool available)
{
    scriptedCamera().available = available;
}

void ImagePickerController::setCameraShot(const QImage& shot)
{
    scriptedCamera().shot = shot;
}

QString ImagePickerController::photoLibraryFolder()
{
    const QString folder = Paths::documentsFolder() + QStringLiteral("/PhotoLibrary");
    Paths::ensureFolder(folder);
    return folder;
}

QStringList ImagePickerController::libraryFiles()
{
    QFileInfoList entries = QDir(photoLibraryFolder()).entryInfoList(QDir::Files | QDir::Readable, QDir::Time);
    QStringList files;
    for (const QFileInfo& entry : entries)
        files << entry.absoluteFilePath();
    return files;
}

QImage ImagePickerController::readPicture(const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return fail(QStringLiteral("无法读取该图片"));
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        return fail(QStringLiteral("图片过大，请选择其他图片"));
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    const QImage image = reader.read();
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxPixels)
        return fail(QStringLiteral("无法读取该图片"));
    return image;
}

void ImagePickerController::pickImage(const QImage& image)
{
    if (!m_delegate)
        return;
    QImage edited;
    if (m_allowsEditing && !image.isNull()) {
        const int side = std::min(image.width(), image.height());
        edited = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    m_delegate->imagePickerDidFinishPickingImage(this, image, edited);
}

bool ImagePickerController::pickFile(const QString& path)
{
    QString error;
    const QImage image = readPicture(path, &error);
    if (image.isNull()) {
        if (m_delegate)
            m_delegate->imagePickerDidFail(this, error);
        return false;
    }
    pickImage(image);
    return true;
}

void ImagePickerController::cancel()
{
    if (m_delegate)
        m_delegate->imagePickerDidCancel(this);
    else
        dismissViewController(true);
}

unsigned ImagePickerController::supportedInterfaceOrientations() const
{
    return InterfaceOrientationMaskPortrait;
}

void ImagePickerController::viewDidLoad()
{
    ViewController::viewDidLoad();
    const double width = view()->bounds().width();
    const double height = view()->bounds().height();
    const bool camera = m_sourceType == SourceType::Camera;
    view()->setBackgroundColor(camera ? QColor(Qt::black) : QColor(250, 250, 250));

    auto* bar = new View(QRectF(0, 0, width, kBarHeight));
    bar->setBackgroundColor(camera ? QColor(20, 20, 20) : QColor(247, 247, 247));
    auto* title = new Label(QRectF(60, 20, width - 120, 44), bar);
    title->setText(camera ? QStringLiteral("拍照") : QStringLiteral("照片"));
    title->setTextAlignment(TextAlignment::Center);
    title->setFont(Font::boldSystemFont(17));
    title->setTextColor(camera ? QColor(Qt::white) : QColor(Qt::black));
    auto* cancelButton = new Button(QRectF(width - 60, 20, 56, 44), bar);
    cancelButton->setTitle(QStringLiteral("取消"));
    cancelButton->setTitleColor(camera ? QColor(Qt::white) : QColor(0, 122, 255));
    cancelButton->setTitleFont(Font::systemFont(16));
    cancelButton->addTarget(ControlEventTouchUpInside, [this](Control*) { cancel(); }, this);
    view()->addSubview(bar);

    if (camera) {
        auto* shutter = new Button(QRectF((width - 66) / 2, height - 90, 66, 66));
        shutter->setBackgroundColor(Qt::white);
        shutter->setCornerRadius(33);
        shutter->addTarget(ControlEventTouchUpInside, [this](Control*) {
            QImage shot = scriptedCamera().shot;
            if (shot.isNull()) {
                shot = QImage(640, 480, QImage::Format_RGB32);
                shot.fill(QColor(90, 90, 90));
            }
            pickImage(shot);
        }, this);
        view()->addSubview(shutter);
        return;
    }

    auto* grid = new ScrollView(QRectF(0, kBarHeight, width, height - kBarHeight));
    const double side = (width - kGap * (kColumns - 1)) / kColumns;
    m_files = libraryFiles();
    for (int i = 0; i < m_files.size(); ++i) {
        QImageReader reader(m_files.at(i));
        const QSize size = reader.size();
        if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels)
            continue;
        reader.setScaledSize(size.scaled(int(side * 2), int(side * 2), Qt::KeepAspectRatioByExpanding));
        auto* tile = new ImageView(QRectF((i % kColumns) * (side + kGap), (i / kColumns) * (side + kGap), side, side));
        tile->setImage(reader.read());
        tile->setContentMode(ContentMode::ScaleAspectFill);
        tile->setClipsToBounds(true);
        tile->setUserInteractionEnabled(true);
        const QString path = m_files.at(i);
        tile->addGestureRecognizer(new TapGestureRecognizer([this, path](GestureRecognizer*) { pickFile(path); }, this));
        grid->addSubview(tile);
    }
    const int rows = int((m_files.size() + kColumns - 1) / kColumns);
    grid->setContentSize(QSizeF(width, rows * (side + kGap)));
    view()->addSubview(grid);
}

}  // namespace platform

#include "moc_ImagePickerController.cpp"
