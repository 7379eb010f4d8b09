#pragma once
// The player's progress control: a thin track with the loaded share, the played share
// in gold and a thumb, dragged with the finger; grey and without bars for a live
// stream. It reports the start, the course and the end of a drag to its delegate (the
// control bar). Owned by the control bar; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/views/Control.h"

namespace platform {
class Button;
}

class KPPlayerProgressSlider;

// Every message optional.
class KPPlayerProgressSliderDelegate {
public:
    virtual ~KPPlayerProgressSliderDelegate() = default;
    virtual void beginDragSlider(KPPlayerProgressSlider*) {}
    virtual void changingProgressValue(double) {}
    virtual void didChangeProgressValue(double) {}
    virtual void endDragSlider(KPPlayerProgressSlider*) {}
};

class KPPlayerProgressSlider : public platform::Control {
    Q_OBJECT
public:
    explicit KPPlayerProgressSlider(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] double progressValue() const { return m_progressValue; }
    // Not a number is ignored; clamped to [0, 1]; the buffer never lags behind it.
    void setProgressValue(double value);
    [[nodiscard]] double bufferValue() const { return m_bufferValue; }
    // Only values in [0, 1] that differ from the current one.
    void setBufferValue(double value);
    [[nodiscard]] bool living() const { return m_living; }
    void setLiving(bool living);

    [[nodiscard]] KPPlayerProgressSliderDelegate* slideDelegate() const { return m_slideDelegate.get(); }
    void setSlideDelegate(KPPlayerProgressSliderDelegate* delegate) { m_slideDelegate.reset(delegate); }

    [[nodiscard]] platform::View* backgroudView() const { return m_backgroudView; }
    [[nodiscard]] platform::View* bufferView() const { return m_bufferView; }
    [[nodiscard]] platform::View* progressView() const { return m_progressView; }
    [[nodiscard]] platform::Button* thumbButton() const { return m_thumbButton; }

    void layoutSubviews() override;
    void touchesBegan(const platform::Touch& touch) override;
    void touchesMoved(const platform::Touch& touch) override;
    void touchesEnded(const platform::Touch& touch) override;
    void touchesCancelled(const platform::Touch& touch) override;

private:
    [[nodiscard]] double trackWidth() const;
    [[nodiscard]] bool isDragging() const;
    void updateValue(const platform::Touch& touch);
    void placeThumb();

    double m_progressValue = 0;
    double m_bufferValue = 0;
    bool m_living = false;
    platform::View* m_backgroudView = nullptr;
    platform::View* m_progressView = nullptr;
    platform::View* m_bufferView = nullptr;
    platform::Button* m_thumbButton = nullptr;
    KPWeakDelegate<KPPlayerProgressSliderDelegate> m_slideDelegate;
};
