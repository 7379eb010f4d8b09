#pragma once
// A segment of a row of segments: an icon over a small caption and a hairline along
// the bottom edge, gold on the selected segment. Main thread only.

#include "platform/ui/views/Button.h"

namespace platform {
class ImageView;
class Label;
}  // namespace platform

class KPSegmentButton : public platform::Button {
    Q_OBJECT
public:
    explicit KPSegmentButton(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    using platform::Button::setImage;
    // Icon, caption text and colour and the selection at once; redraws the hairline.
    void setImage(const QImage& image, const QString& text, const QColor& textColor, bool selected);

    [[nodiscard]] platform::ImageView* iconImgView() const { return m_iconImgView; }
    [[nodiscard]] platform::Label* nameLabel() const { return m_nameLabel; }
    // A colour kept for the owner; the drawing does not read it.
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    [[nodiscard]] bool select() const { return m_select; }
    void setSelect(bool select) { m_select = select; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

private:
    platform::ImageView* m_iconImgView = nullptr;
    platform::Label* m_nameLabel = nullptr;
    QColor m_color;
    bool m_select = false;
};
