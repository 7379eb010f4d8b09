/*
 * Shows either a camera preview with a shutter or a grid of library thumbnails, and hands the
 * chosen picture to the delegate. For the library, loadLibrary() starts a job that plans each file
 * and posts it to the main thread, where offerTile() adds a tile and asks for its thumbnail, and
 * tileDidRead() fills or removes that tile. The library counts as read once the walk has ended and
 * m_reading is back at zero. A picked file goes from pickFile() through pickPlanned() to
 * pickImage(). Callbacks hold a QPointer to the picker, and the album's also compare the walk
 * number, so late results are dropped.
 */
#include "platform/ui/controllers/ImagePickerController.h"

#include "platform/camera/Capture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/image/PictureReader.h"
#include "platform/image/PictureReads.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Fits the title and the cancel button, which start at 20 and are 44 high.
constexpr double kBarHeight = 64;
constexpr int kColumns = 4;
constexpr double kGap = 2;

}  // namespace

// Two groups, so that a reload can replace the album's reads without touching a picked file that
// is still being read.
struct ImagePickerController::Reads {
    // The walk of the folders and the thumbnails of the files it offered: a new group
    // for each walk.
    std::unique_ptr<PictureReads::Group> album = std::make_unique<PictureReads::Group>();
    PictureReads::Group picks;
};

struct ImagePickerController::Offer {
    PictureReader::Plan plan;
};

// A delegate that overrides this must dismiss the picker itself, since cancel() does nothing more
// once it has told the delegate.
void ImagePickerControllerDelegate::imagePickerDidCancel(ImagePickerController* picker)
{
    picker->dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerDidFail(ImagePickerController*, const QString&) {}

void ImagePickerControllerDelegate::imagePickerWillReadPicture(ImagePickerController*) {}

View* ImagePickerControllerDelegate::viewForEmptyLibrary(ImagePickerController*, const QRectF&)
{
    return nullptr;
}

QImage ImagePickerControllerDelegate::imageForPictureTooBig(ImagePickerController*)
{
    return QImage();
}

ImagePickerController::ImagePickerController(QObject* parent)
    : ViewController(parent), m_reads(std::make_unique<Reads>())
{
}

// The groups go with it: its reads stop.
ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(SourceType type)
{
    return type == SourceType::PhotoLibrary || camera::FrameSource::shared().isCameraAvailable();
}

void ImagePickerController::pickImage(const QImage& image)
{
    if (!m_delegate)
        return;
    QImage edited;
    if (m_allowsEditing && !image.isNull()) {
        // The largest centred square: a 400 by 300 picture gives a side of 300 taken from x 50, y
        // 0.
        const int side = std::min(image.width(), image.height());
        edited = image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
    }
    m_delegate->imagePickerDidFinishPickingImage(this, image, edited);
}

void ImagePickerController::pickFile(const QString& path)
{
    if (m_picking)
        return;
    // Set before the delegate is told, so that a pick made from inside its callback is refused.
    // The done callback in pickPlanned() clears it.
    m_picking = true;
    if (m_delegate)
        m_delegate->imagePickerWillReadPicture(this);
    // Copied into the job, which then reads no member of the picker from its own thread; a later
    // setPictureCoverSize() affects only later picks.
    const QSize cover = m_coverSize;
    QPointer<ImagePickerController> self(this);
    PictureReads::shared().run(m_reads->picks, [self, path, cover](const std::atomic<bool>& stop) {
        Offer offer{PictureReader::plan(path, cover, &stop)};
        // The QPointer is tested on the main thread, where the picker lives, so it cannot go
        // between the test and the call.
        Dispatch::mainAsync(nullptr, [self, offer] {
            if (self)
                self->pickPlanned(offer);
        });
    });
}

void ImagePickerController::pickPlanned(const Offer& offer)
{
    QPointer<ImagePickerController> self(this);
    auto done = [self](const PictureReader::Picture& picture) {
        if (!self)
            return;
        // Cleared before the delegate hears the result, so that the delegate can pick again from
        // its callback.
        self->m_picking = false;
        if (!picture.image.isNull())
            self->pickImage(picture.image);
        else if (self->m_delegate)
            self->m_delegate->imagePickerDidFail(self, PictureReader::messageFor(picture.outcome));
    };
    // There is nothing to read for such a plan, so its outcome goes straight to the failure path
    // with a null image.
    if (offer.plan.outcome != PictureReader::Outcome::Read) {
        done({QImage(), offer.plan.outcome});
        return;
    }
    PictureReads::shared().read(m_reads->picks, offer.plan, done, true);
}

bool ImagePickerController::takePicture()
{
    // There is no session for the library, nor before viewDidLoad(); both end as a null frame and
    // false.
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
    // value() gives a null pointer for an index outside the list, so no range check is needed
    // here.
    const QPointer<ImageView> tile = m_tiles.value(index);
    return tile ? tile->image() : QImage();
}

ImageView* ImagePickerController::tileAt(int index) const
{
    return m_tiles.value(index);
}

bool ImagePickerController::isTooBigAt(int index) const
{
    return m_tooBig.value(index);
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
    // The margin of 60 on both sides keeps the title centred and clear of the cancel button, which
    // starts at width - 60.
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
        // Index 0 puts the preview beneath the bar that was added before it.
        view()->insertSubview(preview, 0);
        auto* shutter = new Button(QRectF((width - 66) / 2, height - 90, 66, 66));
        shutter->setBackgroundColor(Qt::white);
        shutter->setCornerRadius(33);
        shutter->addTarget(
            ControlEventTouchUpInside, [this](Control*) { takePicture(); }, this);
        view()->addSubview(shutter);
        m_shutter = shutter;
        connect(m_session, &camera::CaptureSession::failed, this, [this] {
            // Remembered so that viewWillAppear() does not start the failed session again.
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
    // Four tiles and the three gaps between them fill the width: 320 gives (320 - 6) / 4 = 78.5.
    m_tileSide = (width - kGap * (kColumns - 1)) / kColumns;
    view()->addSubview(grid);
    // Comes last, because the walk takes its thumbnail size from m_tileSide and offerTile() needs
    // m_grid.
    loadLibrary();
}

void ImagePickerController::loadLibrary()
{
    // A Pictures folder may hold thousands of large photos in folders of folders: a
    // walk looks at each file, newest first, and offers it its tile at once; the
    // thumbnails are read beside it, a few at a time, each filling its own tile.
    const int pixels = int(std::ceil(m_tileSide * DeviceProfile::current().scale));
    // Each walk has its own number. A post from walk 1 that is still queued when walk 2 starts no
    // longer matches m_walk and is ignored.
    const int walk = ++m_walk;
    m_walked = false;
    // Can start from zero because reads of an earlier walk return before they reach tileDidRead()
    // and so never lower the new count.
    m_reading = 0;
    m_reads->album = std::make_unique<PictureReads::Group>();
    QPointer<ImagePickerController> self(this);
    PictureReads::shared().run(*m_reads->album, [self, pixels, walk](const std::atomic<bool>& stop) {
        const QStringList files = photos::PhotoAlbum::pictures();
        for (const QString& file : files) {
            // A stopped walk leaves without posting its end, so it does not mark the library as
            // read.
            if (stop)
                return;
            Offer offer{PictureReader::plan(file, QSize(pixels, pixels), &stop)};
            const PictureReader::Outcome outcome = offer.plan.outcome;
            // Files too big to read go on, since they get a tile of their own; other failures are
            // skipped without one.
            if (outcome != PictureReader::Outcome::Read && outcome != PictureReader::Outcome::TooBig)
                continue;
            Dispatch::mainAsync(nullptr, [self, walk, offer] {
                if (self && self->m_walk == walk)
                    self->offerTile(offer);
            });
        }
        // Posted after all the offers, so that m_reading already counts their thumbnails when
        // walkDidEnd() looks at it.
        Dispatch::mainAsync(nullptr, [self, walk] {
            if (self && self->m_walk == walk)
                self->walkDidEnd();
        });
    });
}

void ImagePickerController::offerTile(const Offer& offer)
{
    if (!m_grid)
        return;
    const QString path = offer.plan.path;
    const bool tooBig = offer.plan.outcome == PictureReader::Outcome::TooBig;
    auto* tile = new ImageView(QRectF(0, 0, m_tileSide, m_tileSide));
    tile->setBackgroundColor(QColor(228, 228, 228));
    tile->setClipsToBounds(true);
    tile->setUserInteractionEnabled(true);
    if (tooBig) {
        tile->setContentMode(ContentMode::Center);
        tile->setImage(m_delegate ? m_delegate->imageForPictureTooBig(this) : QImage());
    } else {
        tile->setContentMode(ContentMode::ScaleAspectFill);
    }
    // The tap holds the path and not an index, because indexes shift when an unreadable picture's
    // tile is removed.
    tile->addGestureRecognizer(new TapGestureRecognizer([this, path](GestureRecognizer*) { pickFile(path); }, this));
    m_grid->addSubview(tile);
    // The three lists run in parallel: one index means the same file in each, so they must be
    // added to, removed from and cleared together.
    m_files.append(path);
    m_tiles.append(tile);
    m_tooBig.append(tooBig);
    placeTiles();
    if (tooBig)
        return;
    // Only tiles that wait for a thumbnail are counted; tileDidRead() takes each off again,
    // whether its read worked or not.
    ++m_reading;
    const int walk = m_walk;
    QPointer<ImagePickerController> self(this);
    PictureReads::shared().read(*m_reads->album, offer.plan, [self, walk, path](const PictureReader::Picture& read) {
        if (!self || self->m_walk != walk)
            return;
        QImage thumbnail = read.image;
        // Only the square the tile shows is kept.
        const int side = std::min(thumbnail.width(), thumbnail.height());
        // A 160 by 120 thumbnail keeps the 120 square from x 20. copy() makes a separate image, so
        // the full one need not stay in memory.
        if (!thumbnail.isNull())
            thumbnail = thumbnail.copy((thumbnail.width() - side) / 2, (thumbnail.height() - side) / 2, side, side);
        self->tileDidRead(path, thumbnail);
    });
}

void ImagePickerController::tileDidRead(const QString& path, const QImage& thumbnail)
{
    --m_reading;
    // Looked up again by path, since tiles before this one may have gone while it was read.
    const int index = int(m_files.indexOf(path));
    if (index >= 0 && thumbnail.isNull()) {
        // A picture that looked whole but does not decode leaves, and the tiles after
        // it close up.
        if (const QPointer<ImageView> tile = m_tiles.at(index)) {
            tile->removeFromSuperview();
            tile->deleteLater();
        }
        m_files.removeAt(index);
        m_tiles.removeAt(index);
        m_tooBig.removeAt(index);
        placeTiles();
    } else if (index >= 0) {
        if (const QPointer<ImageView> tile = m_tiles.at(index))
            tile->setImage(thumbnail);
    }
    // Before the walk has ended a count of zero proves nothing, as more files may still be
    // offered.
    if (m_walked && m_reading == 0)
        libraryDidRead();
}

void ImagePickerController::placeTiles()
{
    const double side = m_tileSide;
    for (int i = 0; i < int(m_tiles.size()); ++i) {
        // Tiles fill row by row: index 5 lands in column 1 of row 1, both counted from 0.
        if (const QPointer<ImageView> tile = m_tiles.at(i))
            tile->setFrame(QRectF((i % kColumns) * (side + kGap), (i / kColumns) * (side + kGap), side, side));
    }
    // Rounds up, so that a part-filled row counts: 9 files give (9 + 3) / 4 = 3 rows, and none
    // give 0.
    const int rows = int((m_files.size() + kColumns - 1) / kColumns);
    if (m_grid)
        m_grid->setContentSize(QSizeF(m_grid->bounds().width(), rows * (side + kGap)));
}

void ImagePickerController::walkDidEnd()
{
    m_walked = true;
    // Ends the reading here when no thumbnail is outstanding, as in an empty library; otherwise
    // the last tileDidRead() does it.
    if (m_reading == 0)
        libraryDidRead();
}

void ImagePickerController::libraryDidRead()
{
    // Set even when there is no delegate or the library has pictures, since reloadLibrary() does
    // nothing until it is true.
    m_libraryRead = true;
    if (!m_files.isEmpty() || !m_grid || !m_delegate)
        return;
    View* empty = m_delegate->viewForEmptyLibrary(this, m_grid->frame());
    if (!empty)
        return;
    view()->insertSubviewAbove(empty, m_grid);
    // Kept so that reloadLibrary() can take the view away again.
    m_emptyView = empty;
}

void ImagePickerController::reloadLibrary()
{
    // Also turns away the camera, which has no grid. Once past this point no thumbnail of the last
    // walk is outstanding.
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
            // Deferred for the same reason as the empty view: a tap on the tile may have led here.
            tile->deleteLater();
        }
    }
    m_tiles.clear();
    m_files.clear();
    m_tooBig.clear();
    m_grid->setContentSize(QSizeF(m_grid->bounds().width(), 0));
    loadLibrary();
}

View* ImagePickerController::emptyLibraryView() const
{
    return m_emptyView;
}

void ImagePickerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // The session is null for the library. Since viewWillDisappear() stops it each time, it has to
    // be started again on every appearance.
    if (m_session && !m_cameraFailed)
        m_session->startRunning();
}

void ImagePickerController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (m_session)
        m_session->stopRunning();
    // Closed: nobody waits for its reads any more.
    if (isBeingDismissed()) {
        // Reached only when the picker is being dismissed; if it is merely covered by another
        // page, its reads go on and the tiles keep filling.
        m_reads->album->stop();
        m_reads->picks.stop();
    }
}

}  // namespace platform

#include "moc_ImagePickerController.cpp"
