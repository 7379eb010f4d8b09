/*
 * Brings pictures from one shared FrameSource to the views and to the symbol decoder. The source
 * takes them from the camera or, while it is fed, from feed(), and opens the camera only when it
 * has consumers. CaptureSession and ReaderView are consumers while they run; each hands the frames
 * to a FrameReader of its own, which decodes on a worker and reports on the main thread to the
 * delegate. PreviewView draws what its session last received. Stopping drops outstanding reports
 * and signs off from the source.
 */
#include "platform/camera/Capture.h"

#include "platform/camera/CameraAuthorization.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/media/MediaBackend.h"

#include <QPainter>

#include <functional>
#include <utility>

namespace platform::camera {

namespace {

struct CameraAuthorizationState {
    AuthorizationStatus status = AuthorizationStatus::Authorized;
};

// The frame scaled to cover rect, centred, as an aspect-fill layer shows it.
void drawFilling(QPainter* painter, const QRectF& rect, const QImage& frame)
{
    painter->fillRect(rect, Qt::black);
    if (frame.isNull())
        return;
    // Expanding keeps the whole rect covered: a 640 x 480 frame in a 320 x 480 rect stays 640 wide
    // and loses 160 on each side.
    const QSizeF size = QSizeF(frame.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter->save();
    // The target can reach beyond rect, so the surplus has to be clipped away.
    painter->setClipRect(rect);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, frame);
    painter->restore();
}

}  // namespace

AuthorizationStatus CameraAuthorization::status()
{
    return Services::get<CameraAuthorizationState>().status;
}

void CameraAuthorization::setStatus(AuthorizationStatus status)
{
    Services::get<CameraAuthorizationState>().status = status;
}

bool CameraAuthorization::mayUseCamera()
{
    const AuthorizationStatus now = status();
    return now == AuthorizationStatus::Authorized || now == AuthorizationStatus::NotDetermined;
}

// Decodes frames on a worker, one at a time: a frame that comes meanwhile waits, and
// only the newest waits. Reports run on the main thread; reset() drops those of frames
// read before it.
class FrameReader final {
public:
    using Report = std::function<void(const QList<Symbol>& symbols, const QImage& frame)>;

    FrameReader(Symbologies symbologies, Report report) : m_symbologies(symbologies), m_report(std::move(report)) {}

    void read(const QImage& frame)
    {
        // The source sends a null frame to say that there is no picture; there is nothing to
        // decode in it.
        if (frame.isNull())
            return;
        if (m_busy) {
            // Overwrites the one waiting: if frames 2, 3 and 4 come while 1 is decoded, only 4 is
            // read next.
            m_waiting = frame;
            return;
        }
        m_busy = true;
        // The values the worker needs are copied here, so it touches no member of a reader that
        // may be gone by then.
        const quint64 generation = m_generation;
        const Symbologies symbologies = m_symbologies;
        const std::weak_ptr<bool> alive = m_alive;
        Dispatch::globalAsync([this, alive, frame, generation, symbologies] {
            const QList<Symbol> symbols = QRDecoder::decode(frame, symbologies);
            // The reader lives on the main thread: whether it still does is asked there.
            Dispatch::mainAsync(nullptr, [this, alive, frame, generation, symbols] {
                if (alive.expired())
                    return;
                // Cleared even when the report is dropped below; otherwise no later frame would
                // ever be decoded.
                m_busy = false;
                // The report may lead to the destruction of this reader, so its members are
                // touched again only after another look.
                const std::weak_ptr<bool> still = m_alive;
                if (generation == m_generation && !symbols.isEmpty())
                    m_report(symbols, frame);
                if (still.expired() || m_waiting.isNull())
                    return;
                // The waiting frame is taken out before it is read, so it is not decoded a second
                // time.
                read(std::exchange(m_waiting, QImage()));
            });
        });
    }

    void reset()
    {
        // A decode under way is not stopped: it ends with the old number and its report is
        // dropped. A frame read after the reset waits for it and carries the new number, so it is
        // reported.
        ++m_generation;
        m_waiting = QImage();
    }

private:
    Symbologies m_symbologies;
    Report m_report;
    bool m_busy = false;
    QImage m_waiting;
    quint64 m_generation = 0;
    // Its value is not read; the weak pointers only ask whether it still exists, which is as long
    // as the reader does.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

FrameSource::FrameSource() = default;
FrameSource::~FrameSource() = default;

FrameSource& FrameSource::shared()
{
    return Services::get<FrameSource>();
}

void FrameSource::feed(const QImage& frame)
{
    if (!m_fed) {
        // Set before the device is closed; from now on new consumers do not open the camera.
        m_fed = true;
        closeDevice();
    }
    m_frame = frame;
    emit frameArrived(m_frame);
}

void FrameSource::stopFeeding()
{
    if (!m_fed)
        return;
    m_fed = false;
    m_frame = QImage();
    // The null frame clears what the consumers show. They may sign off in answer, so whether the
    // camera is needed is asked only afterwards.
    emit frameArrived(m_frame);
    if (!m_consumers.isEmpty())
        openDevice();
}

bool FrameSource::isCameraAvailable()
{
    return m_fed || media::hasCamera();
}

void FrameSource::addConsumer(QObject* consumer)
{
    // A consumer is listed once however often it is added, so a single removal is enough.
    if (!consumer || m_consumers.contains(consumer))
        return;
    m_consumers.append(consumer);
    // An open camera is shared by later consumers; after a failure there is no device, so the next
    // new consumer tries again.
    if (!m_fed && !m_device)
        openDevice();
}

void FrameSource::removeConsumer(QObject* consumer)
{
    m_consumers.removeAll(consumer);
    // The camera's light goes off as soon as nobody looks.
    if (m_consumers.isEmpty())
        closeDevice();
}

void FrameSource::openDevice()
{
    // Opening and closing both raise the number, so a late failure can be told from a current one:
    // opened as 1 and closed as 2, a failure carrying 1 is ignored.
    const quint64 opening = ++m_opening;
    m_device = media::makeCamera();
    if (!m_device) {
        // Reported through the main queue and not from within addConsumer, so the consumer being
        // added finishes starting first. If all have left by then, nothing is reported.
        Dispatch::mainAsync(this, [this, opening] {
            if (opening == m_opening && !m_consumers.isEmpty())
                fail(QStringLiteral("the desktop has no camera"));
        });
        return;
    }
    m_device->setEvents(media::Camera::Events{[this](const VideoFrame& frame) {
                                                  QImage image = frame.toImage();
                                                  // A frame that cannot be converted is skipped and
                                                  // the previous picture stays.
                                                  if (image.isNull())
                                                      return;
                                                  m_frame = std::move(image);
                                                  emit frameArrived(m_frame);
                                              },
                                              [this, opening](const QString& reason) {
                                                  if (opening == m_opening)
                                                      fail(reason);
                                              }});
    m_device->start();
}

void FrameSource::closeDevice()
{
    ++m_opening;
    m_device.reset();
    // A later opening must not show the last picture of this one.
    if (!m_fed)
        m_frame = QImage();
}

void FrameSource::fail(const QString& reason)
{
    qWarning("camera: %s", qPrintable(reason));
    // The device is closed before the failure is told, so a consumer that starts anew in answer
    // gets a fresh opening.
    closeDevice();
    emit failed(reason);
}

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent)
    , m_source(&FrameSource::shared())
    , m_reader(std::make_unique<FrameReader>(Symbologies::QROnly, [this](const QList<Symbol>& symbols, const QImage&) {
        if (m_running && m_delegate)
            m_delegate->captureOutput_didOutputMetadataObjects(symbols);
    }))
{
    connect(m_source, &FrameSource::frameArrived, this, [this](const QImage& frame) {
        if (!m_running)
            return;
        // Told before the decoding and whether or not a delegate is set, so the preview does not
        // depend on either.
        emit frameChanged();
        read(frame);
    });
    connect(m_source, &FrameSource::failed, this, [this](const QString& reason) {
        if (!m_running)
            return;
        // Stopped before the failure is passed on, so a listener finds the session at rest and can
        // start it again.
        stopRunning();
        emit failed(reason);
    });
}

CaptureSession::~CaptureSession()
{
    if (m_running && m_source)
        m_source->removeConsumer(this);
}

void CaptureSession::startRunning()
{
    if (m_running || !m_source)
        return;
    // Set before signing on, since frames that arrive while this is false are ignored.
    m_running = true;
    m_source->addConsumer(this);
    emit frameChanged();
    // A camera already open for another consumer, or a single fed picture, has a frame ready;
    // without this a still picture would not be read at all.
    read(m_source->currentFrame());
}

void CaptureSession::stopRunning()
{
    if (!m_running)
        return;
    // Cleared before frameChanged goes out, so that latestFrame is null by then and the preview
    // turns black.
    m_running = false;
    m_reader->reset();  // reports of frames read before the stop are dropped
    if (m_source)
        m_source->removeConsumer(this);
    emit frameChanged();
}

QImage CaptureSession::latestFrame() const
{
    return m_running && m_source ? m_source->currentFrame() : QImage();
}

void CaptureSession::read(const QImage& frame)
{
    // Without a delegate nobody would get the symbols, so the decoding is spared.
    if (m_delegate)
        m_reader->read(frame);
}

PreviewView::PreviewView(CaptureSession* session, const QRectF& frame)
    : View(frame)
    , m_session(session)
{
    setClipsToBounds(true);
    // A null session is allowed; the view then stays black.
    if (session)
        connect(session, &CaptureSession::frameChanged, this, [this] { setNeedsDisplay(); });
}

void PreviewView::drawRect(QPainter* painter, const QRectF& rect)
{
    drawFilling(painter, rect, m_session ? m_session->latestFrame() : QImage());
}

// Works as the session does, but draws the picture itself and gives the delegate the decoded image
// along with its symbols.
ReaderView::ReaderView(const QRectF& frame)
    : View(frame)
    , m_source(&FrameSource::shared())
    , m_reader(std::make_unique<FrameReader>(symbologies(), [this](const QList<Symbol>& symbols, const QImage& image) {
        if (m_running && m_delegate)
            m_delegate->readerView_didReadSymbols(this, symbols, image);
    }))
{
    setClipsToBounds(true);
    connect(m_source, &FrameSource::frameArrived, this, [this](const QImage& image) {
        if (!m_running)
            return;
        setNeedsDisplay();
        read(image);
    });
    connect(m_source, &FrameSource::failed, this, [this](const QString& reason) {
        if (!m_running)
            return;
        stop();
        emit failed(reason);
    });
}

ReaderView::~ReaderView()
{
    if (m_running && m_source)
        m_source->removeConsumer(this);
}

void ReaderView::start()
{
    if (m_running || !m_source)
        return;
    m_running = true;
    m_source->addConsumer(this);
    setNeedsDisplay();
    read(m_source->currentFrame());
}

void ReaderView::stop()
{
    if (!m_running)
        return;
    m_running = false;
    // Keeps symbols of a frame read before the stop from being reported after a quick new start,
    // when m_running is true again.
    m_reader->reset();
    if (m_source)
        m_source->removeConsumer(this);
    setNeedsDisplay();
}

void ReaderView::read(const QImage& frame)
{
    if (m_delegate)
        m_reader->read(frame);
}

void ReaderView::drawRect(QPainter* painter, const QRectF& rect)
{
    // Once stopped, the null image leaves only the black ground, even if the source goes on for
    // other consumers.
    drawFilling(painter, rect, m_running && m_source ? m_source->currentFrame() : QImage());
}

}  // namespace platform::camera

#include "moc_Capture.cpp"
