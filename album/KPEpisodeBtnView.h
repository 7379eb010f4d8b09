#pragma once
// The grid of episode buttons of the album page: 46 x 30 buttons on a 52 x 39 pitch,
// as many columns as whole 52-point steps fit the width (at least one); button i has
// the tag 1000 + i and the title i + 1. Marks free episodes and the one last started.
// Owned by the episode section; main thread.

#include "platform/ui/views/View.h"

#include <functional>

namespace platform {
class Control;
}  // namespace platform

struct KPFreeListModel;
struct KPVideoListModel;
class KPEpisodeBtn;

class KPEpisodeBtnView : public platform::View {
    Q_OBJECT
public:
    static constexpr int kTagBase = 1000;
    static constexpr double kColumnPitch = 52;
    static constexpr double kRowPitch = 39;
    static constexpr double kButtonWidth = 46;
    static constexpr double kButtonHeight = 30;

    explicit KPEpisodeBtnView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Builds count buttons whose taps go to action; the grid's height becomes the last
    // button's bottom.
    void showCount(int count, std::function<void(platform::Control*)> action);
    // The button of each feature video (in episode order) named in the free list gets
    // its badge. Badges are never taken away; no feature video changes nothing;
    // videos past the last button are skipped.
    void updateBtnState(const KPFreeListModel& freeList, const KPVideoListModel& videoList);
    // Fills the button of episode index (from 0) and restores the one filled before;
    // the same index again changes nothing.
    void hightLightBtn(qint64 index);

    [[nodiscard]] KPEpisodeBtn* buttonAt(qint64 index) const;
    [[nodiscard]] int columns() const;
    [[nodiscard]] float shareY() const { return m_shareY; }
    [[nodiscard]] qint64 currentBtn() const { return m_currentBtn; }

private:
    float m_shareY = 0;
    qint64 m_currentBtn = -1;
};
