#pragma once
// One numbered episode button of the album page's episode grid: gold title and
// border on dark grey, filled gold with a black title while it is the episode last
// started, and a small badge in its top-right corner when the episode is free.
// Owned by the grid; main thread.

#include "platform/ui/views/Button.h"

namespace platform {
class ImageView;
}  // namespace platform

class KPEpisodeBtn : public platform::Button {
    Q_OBJECT
public:
    explicit KPEpisodeBtn(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // true adds the free badge; false changes nothing (a badge is never taken away).
    void updateBtnState(bool isFree);
    // true gives the filled look of the current episode, false the normal look.
    void disableBtn(bool current);

    [[nodiscard]] bool hasFreeBadge() const { return m_freeBadge != nullptr; }
    [[nodiscard]] bool isCurrent() const { return m_current; }

    static const QColor kNormalBackground;
    static const QColor kGold;

private:
    platform::ImageView* m_freeBadge = nullptr;
    bool m_current = false;
};
