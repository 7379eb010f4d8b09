#pragma once
// The frame-by-frame loading animation the player surface runs while a stream is
// prepared: sixty pictures ("00001" to "00060") in 1.2 s, repeated until stopped.
// Owned by the surface; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
}

class KPSloganLoadingView : public platform::View {
    Q_OBJECT
public:
    static constexpr int kFrameCount = 60;
    static constexpr double kCycleSeconds = 1.2;

    explicit KPSloganLoadingView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Reads the sixty pictures the first time.
    void startAnimation();
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;
    [[nodiscard]] platform::ImageView* imageView() const { return m_imageView; }

    void layoutSubviews() override;

private:
    void loadFrames();

    platform::ImageView* m_imageView = nullptr;
};
