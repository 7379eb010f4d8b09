/*
 * Keeps the latest valid frame of a player and paints it centred in the bounds. setPlayer() and
 * the player's frame signal only store the frame and mark the cached picture stale.
 * currentFrameImage() does the conversion on demand, and both videoRect() and drawRect() go
 * through it, so a frame is converted once however often it is painted.
 */
#include "platform/media/PlayerLayerView.h"

#include "platform/media/QueuePlayer.h"

#include <QPainter>

namespace platform {

PlayerLayerView::PlayerLayerView(const QRectF& frame, View* superview) : View(frame, superview) {}

PlayerLayerView::~PlayerLayerView() = default;

void PlayerLayerView::setPlayer(QueuePlayer* player)
{
    if (m_player == player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    m_frame = player ? player->currentVideoFrame() : VideoFrame();
    m_imageStale = true;
    if (player) {
        connect(player, &QueuePlayer::videoFrameChanged, this, [this](const VideoFrame& frame) {
            // An invalid frame is dropped so that the last picture stays on show.
            if (!frame.isValid())
                return;
            m_frame = frame;
            // Converted when painted: frames nobody looks at cost nothing.
            m_imageStale = true;
            setNeedsDisplay();
        });
    }
    setNeedsDisplay();
}

QImage PlayerLayerView::currentFrameImage() const
{
    if (m_imageStale) {
        m_image = m_frame.toImage();
        m_imageStale = false;
    }
    return m_image;
}

QRectF PlayerLayerView::videoRect() const
{
    const QImage image = currentFrameImage();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    QSizeF size(image.width(), image.height());
    // A 1920x1080 picture in 400x400 bounds becomes 400x225, and the return below then moves it
    // down by 87.5.
    size.scale(bounds().size(), Qt::KeepAspectRatio);
    return QRectF(bounds().x() + (bounds().width() - size.width()) / 2,
                  bounds().y() + (bounds().height() - size.height()) / 2, size.width(), size.height());
}

void PlayerLayerView::drawRect(QPainter* painter, const QRectF& rect)
{
    View::drawRect(painter, rect);
    const QImage image = currentFrameImage();
    if (image.isNull())
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(videoRect(), image);
    painter->restore();
}

}  // namespace platform

#include "moc_PlayerLayerView.cpp"
