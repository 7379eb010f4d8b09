#include "platform/camera/Capture.h"

#include "platform/camera/CameraAuthorization.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"

#include <QPainter>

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
    const QSizeF size = QSizeF(frame.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter->save();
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

FrameSource::FrameSource() = default;
FrameSource::~FrameSource() = default;

FrameSource& FrameSource::shared()
{
    return Services::get<FrameSource>();
}

void FrameSource::feed(const QImage& frame)
{
    m_frame = frame;
    emit frameArrived(m_frame);
}

CaptureSession::CaptureSession(QObject* parent)
    : QObject(parent)
{
    connect(&FrameSource::shared(), &FrameSource::frameArrived, this, [this](const QImage& frame) {
        if (!m_running)
            return;
        emit frameChanged();
        read(frame);
    });
}

CaptureSession::~CaptureSession() = default;

void CaptureSession::startRunning()
{
    if (m_running)
        return;
    m_running = true;
    emit frameChanged();
    read(FrameSource::shared().currentFrame());
}

void CaptureSession::stopRunning()
{
    m_running = false;
    ++m_generation;  // reports of frames read before the stop are dropped
    emit frameChanged();
}

QImage CaptureSession::latestFrame() const
{
    return m_running ? FrameSource::shared().currentFrame() : QImage();
}

void CaptureSession::read(const QImage& frame)
{
    if (frame.isNull())
        return;
    const QList<Symbol> symbols = QRDecoder::decode(frame, Symbologies::QROnly);
    if (symbols.isEmpty())
        return;
    const quint64 generation = m_generation;
    Dispatch::mainAsync(this, [this, symbols, generation] {
        if (m_running && generation == m_generation && m_delegate)
            m_delegate->captureOutput_didOutputMetadataObjects(symbols);
    });
}

PreviewView::PreviewView(CaptureSession* session, const QRectF& frame)
    : View(frame)
    , m_session(session)
{
    setClipsToBounds(true);
    if (session)
        connect(session, &CaptureSession::frameChanged, this, [this] { setNeedsDisplay(); });
}

void PreviewView::drawRect(QPainter* painter, const QRectF& rect)
{
    drawFilling(painter, rect, m_session ? m_session->latestFrame() : QImage());
}

ReaderView::ReaderView(const QRectF& frame)
    : View(frame)
{
    setClipsToBounds(true);
    connect(&FrameSource::shared(), &FrameSource::frameArrived, this, [this](const QImage& image) {
        if (!m_running)
            return;
        setNeedsDisplay();
        read(image);
    });
}

ReaderView::~ReaderView() = default;

void ReaderView::start()
{
    if (m_running)
        return;
    m_running = true;
    setNeedsDisplay();
    read(FrameSource::shared().currentFrame());
}

void ReaderView::stop()
{
    m_running = false;
    ++m_generation;
    setNeedsDisplay();
}

void ReaderView::read(const QImage& frame)
{
    if (frame.isNull())
        return;
    const QList<Symbol> symbols = QRDecoder::decode(frame, symbologies());
    if (symbols.isEmpty())
        return;
    const quint64 generation = m_generation;
    Dispatch::mainAsync(this, [this, symbols, frame, generation] {
        if (m_running && generation == m_generation && m_delegate)
            m_delegate->readerView_didReadSymbols(this, symbols, frame);
    });
}

void ReaderView::drawRect(QPainter* painter, const QRectF& rect)
{
    drawFilling(painter, rect, m_running ? FrameSource::shared().currentFrame() : QImage());
}

}  // namespace platform::camera

#include "moc_Capture.cpp"
