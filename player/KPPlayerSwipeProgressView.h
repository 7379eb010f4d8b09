#pragma once
// The overlay in the middle of the video while a horizontal swipe seeks: a forward or
// backward picture over the target time and the total time. Driven by the player
// screen, which owns it; main thread.

#include "platform/ui/views/View.h"

namespace platform {
class ImageView;
class Label;
}

class KPPlayerSwipeProgressView : public platform::View {
    Q_OBJECT
public:
    explicit KPPlayerSwipeProgressView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // The target time and the total time ("/01:30:00"), meeting in the middle.
    void setCurrentTime(const QString& current, const QString& total);
    // On view at alpha 1.
    void show();
    // Animated: fades out over 0.3 s and hides when the fade ran to its end with no
    // show() meanwhile; otherwise hides at once.
    void hide(bool animated);

    [[nodiscard]] platform::ImageView* iconImageView() const { return m_iconImageView; }
    [[nodiscard]] platform::Label* currentTimeLabele() const { return m_currentTimeLabele; }
    [[nodiscard]] platform::Label* totalTimeLabel() const { return m_totalTimeLabel; }

    void layoutSubviews() override;

private:
    platform::ImageView* m_iconImageView = nullptr;
    platform::Label* m_currentTimeLabele = nullptr;
    platform::Label* m_totalTimeLabel = nullptr;
    quint64 m_showings = 0;
};
