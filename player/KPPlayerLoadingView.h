#pragma once
// The player surface's buffering indicator: a picture turning once every 1.6 s in
// the middle of the surface while it waits for data. Owned by the surface; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
}

class KPPlayerLoadingView : public platform::View {
    Q_OBJECT
public:
    explicit KPPlayerLoadingView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Unhides the view and spins the picture (again from the start when it spun).
    void startAnimation();
    // Stops the spin and hides the view.
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const;

    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF& size);
    [[nodiscard]] platform::ImageView* indicatorView() const { return m_indicatorView; }

    void layoutSubviews() override;

private:
    platform::ImageView* m_indicatorView = nullptr;
    QSizeF m_contentSize;
};
