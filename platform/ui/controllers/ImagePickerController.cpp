#include "platform/ui/controllers/ImagePickerController.h"

#include "platform/camera/Capture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/PictureCheck.h"
#include "platform/image/ScaledBmp.h"
#include "platform/image/ScaledGif.h"
#include "platform/image/ScaledPng.h"
#include "platform/image/ScaledPnm.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QFile>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace platform {

namespace {

constexpr double kBarHeight = 64;
constexpr int kColumns = 4;
constexpr double kGap = 2;

// Whether that many bytes stay within the readers' allocation limit, or a multiple of it
// (none when it is 0).
bool fitsTheLimit(qint64 bytes, int times = 1)
{
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024 * times;
    return limit <= 0 || bytes <= limit;
}

// What a decoder may hold of its own before its first row, in readers' limits: a
// progressive JPEG's coefficients of 48 MP at 4:4:4 (275 MiB) or about 170 MP at 4:2:0
// fit at Qt's default limit, a few bytes claiming gigabytes do not.
constexpr int kDecoderLimits = 4;

// Qt's readers count four bytes a pixel whatever the format (a bitmap or a palette
// picture too), and so does this.
bool fitsTheLimit(const QSize& size)
{
    return fitsTheLimit(qint64(size.width()) * size.height() * 4);
}

using ScaledRead = QImage (*)(QIODevice&, const QSize&);

// The formats read here row by row, whatever the picture's size or kind; null for the
// others. A PNG read whole is left to Qt's reader, its bytes checked first
// (PictureCheck); a BMP, GIF or PNM is always read here, as nothing checks their bytes
// before: Qt's BMP reader hands back whatever its memory held where the bytes end, and
// its GIF reader a picture cut short as if it were whole.
ScaledRead ownReadOf(const QByteArray& format, bool scaled)
{
    if (format == "png")
        return scaled ? ScaledPng::read : nullptr;
    if (format == "bmp")
        return ScaledBmp::read;
    if (format == "gif")
        return ScaledGif::read;
    if (format == "pbm" || format == "pgm" || format == "ppm")
        return ScaledPnm::read;
    return nullptr;
}

// Where an icon's first picture (the one Qt's reader reads) is a whole PNG, which may be
// of any size though the icon's directory says no more than 256: where it starts in the
// file, and its size as its own header says; -1 otherwise.
qint64 pngInIcon(const QString& path, QSize* size)
{
    QFile file(path);
    uchar head[22];
    if (!file.open(QIODevice::ReadOnly) || file.read(reinterpret_cast<char*>(head), 22) != 22)
        return -1;
    const int count = qFromLittleEndian<quint16>(head + 4);
    const qint64 start = qFromLittleEndian<quint32>(head + 18);
    uchar png[24];
    if (count < 1 || !file.seek(start) || file.read(reinterpret_cast<char*>(png), 24) != 24
        || std::memcmp(png, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(png + 12, "IHDR", 4) != 0)
        return -1;
    const quint32 width = qFromBigEndian<quint32>(png + 16);
    const quint32 height = qFromBigEndian<quint32>(png + 20);
    constexpr quint32 kMost = quint32(std::numeric_limits<int>::max());
    if (width == 0 || height == 0 || width > kMost || height > kMost)
        return -1;
    *size = QSize(int(width), int(height));
    return start;
}

}  // namespace

void ImagePickerControllerDelegate::imagePickerDidCancel(ImagePickerController* picker)
{
    picker->dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerDidFail(ImagePickerController*, const QString&) {}

View* ImagePickerControllerDelegate::viewForEmptyLibrary(ImagePickerController*, const QRectF&)
{
    return nullptr;
}

ImagePickerController::ImagePickerController(QObject* parent) : ViewController(parent) {}

ImagePickerController::~ImagePickerController()
{
    *m_gone = true;
}

bool ImagePickerController::isSourceTypeAvailable(SourceType type)
{
    return type == SourceType::PhotoLibrary || camera::FrameSource::shared().isCameraAvailable();
}

QImage ImagePickerController::readPicture(const QString& path, const QSize& cover, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    // A file cut short or damaged is refused before its decoder prints to the terminal
    // or hands back a picture grey where the bytes end.
    qint64 decoderBytes = 0;
    if (!PictureCheck::isWholeFile(path, &decoderBytes))
        return fail(QStringLiteral("无法读取该图片"));
    // A progressive JPEG's decoder holds the whole picture's coefficients whatever size
    // is asked, outside the readers' limit, as much as its frame claims.
    if (!fitsTheLimit(decoderBytes, kDecoderLimits))
        return fail(QStringLiteral("图片过大，请选择其他图片"));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The format before the size: once the icon reader has read its header, it no
    // longer knows its own bytes.
    const bool readable = reader.canRead();
    const QByteArray format = readable ? reader.format() : QByteArray();
    QSize size = readable ? reader.size() : QSize();
    // Qt's BMP reader gives the height of a picture stored top-down as negative.
    if (format == "bmp" && size.height() < 0 && size.height() > std::numeric_limits<int>::min())
        size.setHeight(-size.height());
    const qint64 iconPng = format == "ico" || format == "cur" ? pngInIcon(path, &size) : -1;
    if (!size.isValid() || size.isEmpty())
        return fail(QStringLiteral("无法读取该图片"));
    // The size asked is upright; the file's pixels may lie on their side.
    const bool onItsSide = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize wanted = onItsSide ? cover.transposed() : cover;
    QSize read = size;
    if (!wanted.isEmpty() && size.width() > wanted.width() && size.height() > wanted.height())
        read = size.scaled(wanted, Qt::KeepAspectRatioByExpanding).expandedTo(wanted).boundedTo(size);
    // Qt's PNG reader scales as it reads only 8-bit RGB and RGBA that is not
    // interlaced, and its BMP, GIF and PNM readers never: every PNG (an icon's too) is
    // read scaled by its rows here instead, and every BMP, GIF and PNM at any size.
    // Other formats read scaled when their reader can (JPEG's decoder scales as it
    // decodes); the rest (ICO, XBM, XPM) are read whole first, and one that would pass
    // the readers' allocation limit is refused here, quietly, before Qt's reader says
    // so in the terminal.
    const ScaledRead ownRead = ownReadOf(iconPng >= 0 ? QByteArray("png") : format, read != size);
    const bool scaledAsRead = ownRead || (read != size && reader.supportsOption(QImageIOHandler::ScaledSize));
    if (!fitsTheLimit(scaledAsRead ? read : size))
        return fail(QStringLiteral("图片过大，请选择其他图片"));
    QImage image;
    if (ownRead) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.seek(std::max<qint64>(iconPng, 0)))
            image = ownRead(file, read);
    } else {
        if (read != size)
            reader.setScaledSize(read);
        image = reader.read();
    }
    if (image.isNull())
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

void ImagePickerController::pickFile(const QString& path)
{
    if (m_picking)
        return;
    m_picking = true;
    const QSize cover = m_coverSize;
    QPointer<ImagePickerController> self(this);
    Dispatch::globalAsync([self, path, cover] {
        QString error;
        const QImage image = readPicture(path, cover, &error);
        Dispatch::mainAsync(nullptr, [self, image, error] {
            if (!self)
                return;
            self->m_picking = false;
            if (!image.isNull())
                self->pickImage(image);
            else if (self->m_delegate)
                self->m_delegate->imagePickerDidFail(self, error);
        });
    });
}

bool ImagePickerController::takePicture()
{
    const QImage frame = m_session ? m_session->latestFrame() : QImage();
    if (frame.isNull())
        return false;
    pickImage(frame);
    return true;
}

camera::CaptureSession* ImagePickerController::captureSession() const
{
    return m_session;
}

Button* ImagePickerController::shutterButton() const
{
    return m_shutter;
}

QImage ImagePickerController::thumbnailAt(int index) const
{
    const QPointer<ImageView> tile = m_tiles.value(index);
    return tile ? tile->image() : QImage();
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
        m_session = new camera::CaptureSession(this);
        auto* preview = new camera::PreviewView(m_session, QRectF(0, kBarHeight, width, height - kBarHeight));
        view()->insertSubview(preview, 0);
        auto* shutter = new Button(QRectF((width - 66) / 2, height - 90, 66, 66));
        shutter->setBackgroundColor(Qt::white);
        shutter->setCornerRadius(33);
        shutter->addTarget(
            ControlEventTouchUpInside, [this](Control*) { takePicture(); }, this);
        view()->addSubview(shutter);
        m_shutter = shutter;
        connect(m_session, &camera::CaptureSession::failed, this, [this] {
            m_cameraFailed = true;
            if (m_shutter)
                m_shutter->setEnabled(false);
            if (m_delegate)
                m_delegate->imagePickerDidFail(this, QString::fromUtf8(kNoCameraMessage));
        });
        return;
    }

    auto* grid = new ScrollView(QRectF(0, kBarHeight, width, height - kBarHeight));
    m_grid = grid;
    m_tileSide = (width - kGap * (kColumns - 1)) / kColumns;
    view()->addSubview(grid);
    loadLibrary();
}

void ImagePickerController::loadLibrary()
{
    // A Pictures folder may hold thousands of large photos in folders of folders: one
    // worker walks them and reads the thumbnails in order, the newest first, and stops
    // when the picker goes.
    const int pixels = int(std::ceil(m_tileSide * DeviceProfile::current().scale));
    const std::shared_ptr<std::atomic<bool>> gone = m_gone;
    QPointer<ImagePickerController> self(this);
    Dispatch::globalAsync([self, pixels, gone] {
        const QStringList files = photos::PhotoAlbum::pictures();
        for (const QString& file : files) {
            if (*gone)
                return;
            QImage thumbnail = readPicture(file, QSize(pixels, pixels));
            if (thumbnail.isNull())
                continue;
            // Only the square the tile shows is kept.
            const int side = std::min(thumbnail.width(), thumbnail.height());
            thumbnail = thumbnail.copy((thumbnail.width() - side) / 2, (thumbnail.height() - side) / 2, side, side);
            Dispatch::mainAsync(nullptr, [self, file, thumbnail] {
                if (self)
                    self->addTile(file, thumbnail);
            });
        }
        Dispatch::mainAsync(nullptr, [self] {
            if (self)
                self->libraryDidRead();
        });
    });
}

void ImagePickerController::libraryDidRead()
{
    m_libraryRead = true;
    if (!m_files.isEmpty() || !m_grid || !m_delegate)
        return;
    View* empty = m_delegate->viewForEmptyLibrary(this, m_grid->frame());
    if (!empty)
        return;
    view()->insertSubviewAbove(empty, m_grid);
    m_emptyView = empty;
}

void ImagePickerController::reloadLibrary()
{
    if (!m_libraryRead || !m_grid)
        return;
    m_libraryRead = false;
    if (m_emptyView) {
        // The tap that asked may still be running inside it.
        m_emptyView->removeFromSuperview();
        m_emptyView->deleteLater();
        m_emptyView = nullptr;
    }
    for (const QPointer<ImageView>& tile : std::as_const(m_tiles)) {
        if (tile) {
            tile->removeFromSuperview();
            tile->deleteLater();
        }
    }
    m_tiles.clear();
    m_files.clear();
    m_grid->setContentSize(QSizeF(m_grid->bounds().width(), 0));
    loadLibrary();
}

View* ImagePickerController::emptyLibraryView() const
{
    return m_emptyView;
}

void ImagePickerController::addTile(const QString& path, const QImage& thumbnail)
{
    if (!m_grid)
        return;
    const double side = m_tileSide;
    const int i = int(m_files.size());
    auto* tile = new ImageView(QRectF((i % kColumns) * (side + kGap), (i / kColumns) * (side + kGap), side, side));
    tile->setBackgroundColor(QColor(228, 228, 228));
    tile->setContentMode(ContentMode::ScaleAspectFill);
    tile->setClipsToBounds(true);
    tile->setUserInteractionEnabled(true);
    tile->setImage(thumbnail);
    tile->addGestureRecognizer(new TapGestureRecognizer([this, path](GestureRecognizer*) { pickFile(path); }, this));
    m_grid->addSubview(tile);
    m_files.append(path);
    m_tiles.append(tile);
    const int rows = int((m_files.size() + kColumns - 1) / kColumns);
    m_grid->setContentSize(QSizeF(m_grid->bounds().width(), rows * (side + kGap)));
}

void ImagePickerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (m_session && !m_cameraFailed)
        m_session->startRunning();
}

void ImagePickerController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (m_session)
        m_session->stopRunning();
}

}  // namespace platform

#include "moc_ImagePickerController.cpp"
