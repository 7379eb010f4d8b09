/*
 * Shows a title, an image and a background chosen by the control's state. Setters store values per
 * state; refreshContent() copies the current title and image into a label and an image view, which
 * are made when first needed, and asks for layout. Layout places the two side by side in the
 * content rectangle, and drawing paints the background and the touch glow. Sizes are measured from
 * the current content, so they can change with the state.
 */
#include "platform/ui/views/Button.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

#include <cmath>

namespace platform {

Button::Button(const QRectF& frame, View* superview) : Control(frame, superview) {}

Button::Button(Type type, View* superview) : Control(QRectF(), superview), m_type(type)
{
    // A Custom button stores no title colour, so titleColorForState() falls back to white for it.
    if (type != Type::Custom)
        m_titleColors.insert(ControlStateNormal, tintColor());
}

template <class T>
T Button::valueFor(const QHash<unsigned, T>& map, unsigned state) const
{
    // An exact match of the whole state wins, even when the stored value is empty.
    if (auto it = map.find(state); it != map.end())
        return *it;
    // Failing that, Selected is tried before Highlighted: with both flags set and entries for
    // each, Selected is used. A disabled state skips this and goes to the normal value.
    if (!(state & ControlStateDisabled)) {
        for (unsigned flag : {unsigned(ControlStateSelected), unsigned(ControlStateHighlighted)}) {
            if ((state & flag) && map.contains(flag))
                return map.value(flag);
        }
    }
    // Without a normal entry this is a default value: an empty string, an invalid colour or a null
    // image.
    return map.value(ControlStateNormal);
}

void Button::setTitle(const QString& title, unsigned state)
{
    // An empty title is an entry as well: it hides the label in that state instead of falling back
    // to the normal title.
    m_titles.insert(state, title);
    refreshContent();
}

QString Button::titleForState(unsigned state) const
{
    return valueFor(m_titles, state);
}

void Button::setTitleColor(const QColor& color, unsigned state)
{
    m_titleColors.insert(state, color);
    refreshContent();
}

QColor Button::titleColorForState(unsigned state) const
{
    QColor c = valueFor(m_titleColors, state);
    if (!c.isValid())
        c = Qt::white;
    return c;
}

void Button::setTitleShadowColor(const QColor& color, unsigned state)
{
    m_shadowColors.insert(state, color);
    refreshContent();
}

QColor Button::titleShadowColorForState(unsigned state) const
{
    return valueFor(m_shadowColors, state);
}

void Button::setImage(const QImage& image, unsigned state)
{
    m_images.insert(state, image);
    refreshContent();
}

QImage Button::imageForState(unsigned state) const
{
    return valueFor(m_images, state);
}

void Button::setBackgroundImage(const QImage& image, unsigned state)
{
    // A plain image gets no cap insets and is stretched.
    m_backgrounds.insert(state, ResizableImage{image, {}, ImageResizingMode::Stretch});
    update();
}

void Button::setBackgroundImage(const ResizableImage& image, unsigned state)
{
    m_backgrounds.insert(state, image);
    update();
}

ResizableImage Button::backgroundImageForState(unsigned state) const
{
    return valueFor(m_backgrounds, state);
}

QString Button::currentTitle() const
{
    return titleForState(state());
}

QColor Button::currentTitleColor() const
{
    return titleColorForState(state());
}

QImage Button::currentImage() const
{
    return imageForState(state());
}

ResizableImage Button::currentBackgroundImage() const
{
    return backgroundImageForState(state());
}

Label* Button::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = new Label(QRectF(), this);
        m_titleLabel->setFont(Font::systemFont(m_type == Type::Custom ? 15 : 17));
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        m_titleLabel->setLineBreakMode(LineBreakMode::TruncateMiddle);
        // m_titleLabel is already set here. refreshContent() calls titleLabel() when it is null,
        // so filling it in later would recurse without end.
        refreshContent();
    }
    return m_titleLabel;
}

ImageView* Button::imageView()
{
    if (!m_imageView) {
        m_imageView = new ImageView(QRectF(), this);
        m_imageView->setContentMode(ContentMode::Center);
        // As with the label, m_imageView must be set before this call.
        refreshContent();
    }
    return m_imageView;
}

void Button::setTitleFont(const QFont& font)
{
    // Goes through titleLabel(), so setting a font creates the label even when there is no title
    // yet.
    titleLabel()->setFont(font);
    setNeedsLayout();
}

void Button::setContentEdgeInsets(const EdgeInsets& insets)
{
    m_contentInsets = insets;
    setNeedsLayout();
}

void Button::setTitleEdgeInsets(const EdgeInsets& insets)
{
    m_titleInsets = insets;
    setNeedsLayout();
}

void Button::setImageEdgeInsets(const EdgeInsets& insets)
{
    m_imageInsets = insets;
    setNeedsLayout();
}

void Button::setAdjustsImageWhenHighlighted(bool on)
{
    m_adjustsWhenHighlighted = on;
    refreshContent();
}

void Button::setAdjustsImageWhenDisabled(bool on)
{
    m_adjustsWhenDisabled = on;
    refreshContent();
}

void Button::setShowsTouchWhenHighlighted(bool on)
{
    m_showsTouch = on;
    update();
}

void Button::stateDidChange()
{
    refreshContent();
    Control::stateDidChange();
}

void Button::refreshContent()
{
    const QString title = currentTitle();
    const QImage image = currentImage();
    // Once made, the label is updated even for an empty title, so that the text of an earlier
    // state doesn't stay on show.
    if (!title.isEmpty() || m_titleLabel) {
        Label* label = m_titleLabel ? m_titleLabel : titleLabel();
        label->setText(title);
        QColor color = currentTitleColor();
        // A System button without a highlighted colour of its own fades the title to a fifth of
        // its alpha while pressed.
        if (m_type == Type::System && isHighlighted() && !m_titleColors.contains(ControlStateHighlighted))
            color.setAlphaF(color.alphaF() * 0.2f);
        // Comes after the fading and replaces the colour, so a disabled button is plain grey.
        if (m_type == Type::System && !isEnabled() && !m_titleColors.contains(ControlStateDisabled))
            color = QColor(143, 143, 143);
        label->setTextColor(color);
        const QColor shadow = titleShadowColorForState(state());
        label->setShadowColor(shadow);
        label->setHidden(title.isEmpty());
    }
    if (!image.isNull() || m_imageView) {
        ImageView* view = m_imageView ? m_imageView : imageView();
        view->setImage(image);
        view->setHidden(image.isNull());
        double alpha = 1.0;
        const bool explicitHighlighted = m_images.contains(ControlStateHighlighted);
        // Dimming stands in for a missing highlighted image; an image set for that state is shown
        // at full strength.
        if (isHighlighted() && m_adjustsWhenHighlighted && !explicitHighlighted)
            alpha = 0.6;
        // Checked last, so 0.5 wins over 0.6 when both apply.
        if (!isEnabled() && m_adjustsWhenDisabled && !m_images.contains(ControlStateDisabled))
            alpha = 0.5;
        view->setAlpha(alpha);
    }
    setNeedsLayout();
    update();
}

QSizeF Button::titleSize() const
{
    // No label or an empty title takes no room, so an image alone is centred by itself.
    if (!m_titleLabel || currentTitle().isEmpty())
        return QSizeF(0, 0);
    return m_titleLabel->sizeThatFits(QSizeF(0, 0));
}

QSizeF Button::imageSize() const
{
    const QImage image = currentImage();
    return image.isNull() ? QSizeF(0, 0) : imageSizeInPoints(image);
}

QRectF Button::backgroundRectForBounds(const QRectF& bounds) const
{
    return bounds;
}

QRectF Button::contentRectForBounds(const QRectF& bounds) const
{
    return m_contentInsets.inset(bounds);
}

namespace {

// Places a block of size inside area by the control's alignment, shifted by insets.
QRectF place(const QRectF& area, double x, double w, double h, ContentVerticalAlignment v, const EdgeInsets& in,
             ContentHorizontalAlignment hAlign)
{
    double y = area.y() + (area.height() - h) / 2;
    // Centred content moves by half the difference of the insets: top 10 and bottom 4 shift it
    // down by 3.
    double dy = (in.top - in.bottom) / 2;
    if (v == ContentVerticalAlignment::Top) {
        y = area.y();
        dy = in.top;
    } else if (v == ContentVerticalAlignment::Bottom) {
        y = area.bottom() - h;
        dy = -in.bottom;
    } else if (v == ContentVerticalAlignment::Fill) {
        // Fill takes its height from the area less both insets, whatever h was passed. The insets
        // are then used up, so dy is zero.
        y = area.y() + in.top;
        h = area.height() - in.top - in.bottom;
        dy = 0;
    }
    // The same halving applies sideways, while left or right alignment uses the full inset of its
    // own side.
    double dx = (in.left - in.right) / 2;
    if (hAlign == ContentHorizontalAlignment::Left)
        dx = in.left;
    else if (hAlign == ContentHorizontalAlignment::Right)
        dx = -in.right;
    return QRectF(x + dx, y + dy, w, h);
}

}  // namespace

QRectF Button::titleRectForContentRect(const QRectF& content) const
{
    const QSizeF img = imageSize();
    QSizeF title = titleSize();
    // The title gets what the image and its own insets leave, never less than zero: content 100
    // wide with an image of 20 and no insets caps it at 80.
    const double room = std::max(0.0, content.width() - img.width() - m_titleInsets.left - m_titleInsets.right);
    title.setWidth(std::min(title.width(), room));
    // Image and title are aligned as one row, image first. In content 200 wide, an image of 20 and
    // a title of 60 start at x = 60, and the title at 80.
    const double total = img.width() + title.width();
    double x = content.x() + (content.width() - total) / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left)
        x = content.x();
    else if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right)
        x = content.right() - total;
    return place(content, x + img.width(), title.width(), std::min(title.height(), std::max(content.height(), title.height())),
                 contentVerticalAlignment(), m_titleInsets, contentHorizontalAlignment());
}

QRectF Button::imageRectForContentRect(const QRectF& content) const
{
    // Must stay the same sums as in titleRectForContentRect(), title insets included: both work
    // out the row's start separately, and a change in one alone would make image and title overlap
    // or drift apart.
    const QSizeF img = imageSize();
    QSizeF title = titleSize();
    const double room = std::max(0.0, content.width() - img.width() - m_titleInsets.left - m_titleInsets.right);
    title.setWidth(std::min(title.width(), room));
    const double total = img.width() + title.width();
    double x = content.x() + (content.width() - total) / 2;
    if (contentHorizontalAlignment() == ContentHorizontalAlignment::Left)
        x = content.x();
    else if (contentHorizontalAlignment() == ContentHorizontalAlignment::Right)
        x = content.right() - total;
    return place(content, x, img.width(), img.height(), contentVerticalAlignment(), m_imageInsets,
                 contentHorizontalAlignment());
}

QSizeF Button::sizeThatFits(const QSizeF&) const
{
    const QSizeF img = imageSize();
    const QSizeF title = titleSize();
    // The given size is ignored, and only the content insets count: title and image insets move
    // things without enlarging the button.
    double w = img.width() + title.width() + m_contentInsets.left + m_contentInsets.right;
    double h = std::max(img.height(), title.height()) + m_contentInsets.top + m_contentInsets.bottom;
    const ResizableImage bg = currentBackgroundImage();
    if (!bg.isNull()) {
        const QSizeF b = imageSizeInPoints(bg.image);
        // A background that isn't resizable sets a minimum for both sides; a resizable one can
        // stretch sideways and sets only the height.
        if (!bg.isResizable()) {
            w = std::max(w, b.width());
            h = std::max(h, b.height());
        }
        h = std::max(h, b.height());
    }
    if (m_type == Type::System)
        h = std::max(h, 30.0);
    // Rounded up, so a fraction of a point doesn't cut the title short.
    return QSizeF(std::ceil(w), std::ceil(h));
}

QSizeF Button::intrinsicContentSize() const
{
    return sizeThatFits(QSizeF());
}

void Button::layoutSubviews()
{
    const QRectF content = contentRectForBounds(bounds());
    // Only subviews that already exist are placed; calling imageView() or titleLabel() here would
    // create them and ask for layout again.
    if (m_imageView)
        m_imageView->setFrame(imageRectForContentRect(content));
    if (m_titleLabel)
        m_titleLabel->setFrame(titleRectForContentRect(content));
}

void Button::drawRect(QPainter* painter, const QRectF& rect)
{
    const ResizableImage bg = currentBackgroundImage();
    if (!bg.isNull()) {
        painter->save();
        // A pressed button without a highlighted background shows the current one at 70 percent of
        // the painter's opacity; restore() undoes it before the glow is drawn.
        if (isHighlighted() && m_adjustsWhenHighlighted && !m_backgrounds.contains(ControlStateHighlighted))
            painter->setOpacity(painter->opacity() * 0.7);
        drawImage(painter, backgroundRectForBounds(rect), bg);
        painter->restore();
    }
    if (m_showsTouch && isHighlighted()) {
        // The glow fades to nothing at half the shorter side, so it stays a circle inside the
        // button.
        QRadialGradient glow(rect.center(), std::min(rect.width(), rect.height()) / 2);
        glow.setColorAt(0, QColor(255, 255, 255, 180));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter->fillRect(rect, glow);
    }
}

}  // namespace platform

#include "moc_Button.cpp"
