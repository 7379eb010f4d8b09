#pragma once
// The episode section of a series' album page: the title "剧集", the grid of episode
// buttons and the full-width button "分集剧情>" to the episodes' plots. Taps go to the
// delegate; the section decides nothing. Hidden, 0 high, until it gets a count of at
// least one. Owned by the body; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

namespace platform {
class Button;
class Control;
class Label;
}  // namespace platform

struct KPFreeListModel;
struct KPVideoListModel;
class KPEpisodeBtnView;
class KPEpisodeView;

// Both messages are optional: the defaults do nothing.
class KPEpisodeViewDelegate {
public:
    virtual ~KPEpisodeViewDelegate() = default;
    // index from 0.
    virtual void KPEpisodeView_didSelectedAtItemIndex(KPEpisodeView* episodeView, qint64 index);
    virtual void KPEpisodeViewDidSelectedActionEpisode(KPEpisodeView* episodeView);
};

class KPEpisodeView : public platform::View {
    Q_OBJECT
public:
    explicit KPEpisodeView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Builds the section for count episodes: 12 + 10 + grid + 15 + 44 high. A count
    // below one does nothing. Called once per page.
    void episodeCount(int count);
    void updateBtnState(const KPFreeListModel& freeList, const KPVideoListModel& videoList);
    void hightLightBtn(qint64 index);
    // The button's tag less 1000 to the delegate.
    void selectedBtn(platform::Control* button);
    void selectedPlot(platform::Control* sender = nullptr);

    [[nodiscard]] KPEpisodeViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPEpisodeViewDelegate* delegate) { m_delegate.reset(delegate); }
    [[nodiscard]] platform::Label* episodeLabel() const { return m_episodeLabel; }
    [[nodiscard]] platform::Button* plotDetailsBtn() const { return m_plotDetailsBtn; }
    [[nodiscard]] KPEpisodeBtnView* episodeBtnView() const { return m_episodeBtnView; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    KPWeakDelegate<KPEpisodeViewDelegate> m_delegate;
    platform::Label* m_episodeLabel = nullptr;
    KPEpisodeBtnView* m_episodeBtnView = nullptr;
    platform::Button* m_plotDetailsBtn = nullptr;
};
