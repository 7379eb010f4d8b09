#pragma once
// The player's control bar along the bottom edge: play and pause, the elapsed time,
// the progress slider, the total time and the definition button. It shows what the
// player screen tells it and passes every action on to its delegate (the screen).
// Owned by the screen's view; main thread.

#include "player/KPPlayerProgressSlider.h"
#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/View.h"

namespace platform {
class Button;
class Label;
}

// Every message optional.
class KPPlayerBottomViewDelegate {
public:
    virtual ~KPPlayerBottomViewDelegate() = default;
    virtual void playVideoAction() {}
    virtual void pauseVideoAction() {}
    virtual void didPauseManually() {}
    virtual void beginDragging() {}
    virtual void progressChanging(double) {}
    virtual void progressDidChanged(double) {}
    virtual void endDragging() {}
    virtual void changDefinitionAction() {}
};

class KPPlayerBottomView : public platform::View, public KPPlayerProgressSliderDelegate {
    Q_OBJECT
public:
    static constexpr double kHeight = 49;

    explicit KPPlayerBottomView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    ~KPPlayerBottomView() override;

    [[nodiscard]] bool isPlaying() const { return m_isPlaying; }
    // Yes shows the pause pictures, no the play pictures.
    void setIsPlaying(bool playing);
    // Only values in [0, 1].
    void setProgress(double progress);
    // Only values from the slider's progress up to 1.
    void setBuffer(double buffer);
    void setCurrentTime(const QString& text);
    void setTotalTime(const QString& text);
    void setDefinitionName(const QString& name);
    void enableControls(bool enabled);
    [[nodiscard]] bool living() const { return m_living; }
    // The live form: faint "00:00" times and a slider without bars.
    void setLiving(bool living);

    [[nodiscard]] KPPlayerBottomViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(KPPlayerBottomViewDelegate* delegate) { m_delegate.reset(delegate); }

    [[nodiscard]] platform::Button* playButton() const { return m_playButton; }
    [[nodiscard]] platform::Button* definitionButton() const { return m_definitionButton; }
    [[nodiscard]] KPPlayerProgressSlider* slider() const { return m_slider; }
    [[nodiscard]] platform::Label* timeLineLabel() const { return m_timeLineLabel; }
    [[nodiscard]] platform::Label* totalTimeLabel() const { return m_totalTimeLabel; }

    void layoutSubviews() override;

    void beginDragSlider(KPPlayerProgressSlider* slider) override;
    void changingProgressValue(double value) override;
    void didChangeProgressValue(double value) override;
    void endDragSlider(KPPlayerProgressSlider* slider) override;

private:
    void playAction();
    void showPlayPictures(bool pause);

    platform::Button* m_playButton = nullptr;
    platform::Button* m_definitionButton = nullptr;
    KPPlayerProgressSlider* m_slider = nullptr;
    platform::Label* m_timeLineLabel = nullptr;
    platform::Label* m_totalTimeLabel = nullptr;
    bool m_living = false;
    bool m_isPlaying = false;
    KPWeakDelegate<KPPlayerBottomViewDelegate> m_delegate;
};
