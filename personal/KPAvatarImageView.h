#pragma once
// A picture shown as the ellipse inscribed in its bounds, with an optional ring in
// a colour of its own. Owned by its superview; main thread.

#include "platform/ui/views/ImageView.h"

class KPAvatarImageView final : public platform::ImageView {
    Q_OBJECT
public:
    explicit KPAvatarImageView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);
    explicit KPAvatarImageView(const QImage& image, platform::View* superview = nullptr);

    // The ring shows when its width, as a whole number, is 1 or more.
    [[nodiscard]] double ringWidth() const { return m_ringWidth; }
    void setRingWidth(double width);
    [[nodiscard]] QColor ringColor() const { return m_ringColor; }
    void setRingColor(const QColor& color);
    [[nodiscard]] bool showsRing() const { return int(m_ringWidth) >= 1; }

private:
    void setup();
    void applyRing();

    double m_ringWidth = 0;
    QColor m_ringColor = Qt::white;
};
