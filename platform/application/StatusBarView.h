#pragma once
// The phone's status bar drawn into a window: 20 points across its top, however the
// window is turned, with the time in the middle, the signal bars on the left and the
// battery on the right, over the colour of the bar of the screen below (asked of a
// provider), so nothing of the screen shows through the strip. Its marks are white, and
// black in the application's default style over a light bar (the picture picker's): the
// default style's dark content is meant for light bars, and over a dark one (the style a
// system before 7.0 starts with) the marks stay white. It hides while the
// application's status bar is hidden (the player and the photo browser hide it); its
// window keeps it in front of its other views, also of screens presented later. Owned
// by its window; main thread.

#include "platform/ui/views/View.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <functional>

namespace platform {

class Timer;

class StatusBarView final : public View {
    Q_OBJECT
public:
    static constexpr double kHeight = 20;

    // Adds itself to window, across its top.
    explicit StatusBarView(View* window);
    ~StatusBarView() override;

    // The colour under the bar, asked at every paint (black when none is given or it
    // answers an invalid colour).
    void setColourProvider(std::function<QColor()> provider);
    [[nodiscard]] QColor barColour() const;
    // The colour of the time, signal and battery over colour in the application's style.
    [[nodiscard]] static QColor contentColour(const QColor& colour);

    void drawRect(QPainter* painter, const QRectF& rect) override;
    // The bar as kept on device pixels (null before its first drawing on whole pixels);
    // a test marks it to see when it is drawn.
    [[nodiscard]] QImage& keptPixels() { return m_drawn; }
    void layoutSubviews() override;

private:
    void followApplication();

    std::function<QColor()> m_provider;
    Timer* m_minuteTimer = nullptr;
    // The bar as last drawn on device pixels, drawn again only when its colour, its
    // time or its pixels change: it lies over every frame of a scrolled page.
    QImage m_drawn;
    QColor m_drawnColour;
    QColor m_drawnContent;
    QString m_drawnTime;
};

}  // namespace platform
