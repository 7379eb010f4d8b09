#pragma once
// A view that shows a queue player's video, as the phone's player layer: the current
// frame scaled to fit inside the bounds (centred, the rest in the background colour),
// painted by the view itself so it also shows offscreen and in window pictures.
// Owned by its superview; main thread.

#include "platform/media/QueuePlayer.h"
#include "platform/media/VideoFrame.h"
#include "platform/ui/views/View.h"

#include <QImage>
#include <QPointer>

namespace platform {

class PlayerLayerView : public View {
    Q_OBJECT
public:
    explicit PlayerLayerView(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~PlayerLayerView() override;

    [[nodiscard]] QueuePlayer* player() const { return m_player; }
    // The view does not own the player.
    void setPlayer(QueuePlayer* player);

    // The frame on show as a picture (null before the first frame).
    [[nodiscard]] QImage currentFrameImage() const;
    // Where the picture is drawn inside the bounds.
    [[nodiscard]] QRectF videoRect() const;

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    QPointer<QueuePlayer> m_player;
    VideoFrame m_frame;
    mutable QImage m_image;
    mutable bool m_imageStale = false;
};

}  // namespace platform
