/*
 * Declares a view that holds its own animation state: a step counter, a flag and the timer that
 * moves the counter between a start and a stop.
 */
#pragma once
// A spinning indicator, 20 points (37 when large). Spins on the process clock while
// animating; hidden when stopped if hidesWhenStopped.

#include "platform/foundation/Clock.h"
#include "platform/ui/views/View.h"

namespace platform {

class ActivityIndicatorView : public View {
    Q_OBJECT
public:
    enum class Style { WhiteLarge, White, Gray };

    explicit ActivityIndicatorView(Style style = Style::White, View* superview = nullptr);
    ~ActivityIndicatorView() override;

    [[nodiscard]] Style activityIndicatorViewStyle() const { return m_style; }
    void setActivityIndicatorViewStyle(Style style);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool on);
    void startAnimating();
    void stopAnimating();
    [[nodiscard]] bool isAnimating() const { return m_animating; }

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    Style m_style;
    // Preset from the style by the constructor; a later style change leaves it as it is.
    QColor m_color;
    bool m_hidesWhenStopped = true;
    bool m_animating = false;
    // Index of the brightest spoke, kept between 0 and 11.
    int m_step = 0;
    // Null until the first startAnimating(), then kept across stops and deleted by the destructor.
    Timer* m_timer = nullptr;
};

}  // namespace platform
