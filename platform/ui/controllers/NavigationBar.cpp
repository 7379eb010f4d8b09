/*
 * Draws the bar at the top of a navigation stack and keeps its subviews in step with a list of
 * items, the last of which is shown. A new list, a changed item or a new tint leads to refresh(),
 * which swaps the item views and then lays out at once. layoutSubviews() fills the bar from both
 * sides and gives the title what is left between them. itemForSlotAt() and hitTest() work on the
 * frames this leaves, so taps follow the last layout. Items and their views are held through
 * QPointer, so those destroyed elsewhere read as null and are skipped.
 */
#include "platform/ui/controllers/NavigationBar.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

#include <algorithm>

namespace platform {

namespace {
// Inset of the outermost bar items; the back button has its own inset of 8 in layoutSubviews().
constexpr double kSideMargin = 16;
constexpr double kItemSpacing = 8;
}  // namespace

NavigationBar::NavigationBar(const QRectF& frame, View* superview) : View(frame, superview)
{
    m_titleFont = Font::boldSystemFont(17);
    // The label starts with an empty frame and gets its real one in layoutSubviews().
    m_titleLabel = new Label(QRectF(), this);
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setFont(m_titleFont);
    m_titleLabel->setTextColor(m_titleColor);
    setAutoresizingMask(AutoresizingFlexibleWidth);
}

void NavigationBar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    // Only a title that is still black turns white, so a colour set by the app survives. Going
    // back to Default leaves the title as it is.
    if (style == BarStyle::Black && m_titleColor == QColor(Qt::black))
        setTitleColor(Qt::white);
    update();
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    update();
}

void NavigationBar::setTintColor(const QColor& color)
{
    // The base call comes first, so that refresh() reads the new tintColor() when it colours the
    // back button and the top item's buttons.
    View::setTintColor(color);
    refresh();
}

void NavigationBar::setBarTintColor(const QColor& color)
{
    m_barTint = color;
    update();
}

void NavigationBar::setBackgroundImage(const QImage& image, BarMetrics metrics)
{
    // One image per metrics value, a later one replacing the earlier. drawRect() looks up Default
    // alone, and a null image there brings back the plain fill.
    m_backgrounds.insert(int(metrics), image);
    update();
}

QImage NavigationBar::backgroundImage(BarMetrics metrics) const
{
    return m_backgrounds.value(int(metrics));
}

void NavigationBar::setShadowImage(const QImage& image)
{
    m_shadowImage = image;
    update();
}

void NavigationBar::setTitleFont(const QFont& font)
{
    m_titleFont = font;
    m_titleLabel->setFont(font);
    // The title's width is measured with m_titleFont during layout, so a new font needs a new
    // layout.
    setNeedsLayout();
}

void NavigationBar::setTitleColor(const QColor& color)
{
    m_titleColor = color;
    m_titleLabel->setTextColor(color);
}

void NavigationBar::setTitleShadowColor(const QColor& color)
{
    m_titleShadowColor = color;
    m_titleLabel->setShadowColor(color);
}

void NavigationBar::setBackIndicatorImage(const QImage& image)
{
    m_backIndicator = image;
    refresh();
}

QList<NavigationItem*> NavigationBar::items() const
{
    QList<NavigationItem*> out;
    for (const auto& i : m_items)
        if (i)
            out.append(i);
    return out;
}

// The list is replaced at once; the animation flag has no effect here.
void NavigationBar::setItems(const QList<NavigationItem*>& items, bool)
{
    // Old connections go first: an item that is also in the new list would otherwise call
    // refresh() twice per change, and a dropped one would go on calling it.
    for (const auto& old : m_items)
        if (old)
            disconnect(old, nullptr, this, nullptr);
    m_items.clear();
    for (NavigationItem* item : items) {
        if (!item)
            continue;
        m_items.append(item);
        connect(item, &NavigationItem::changed, this, &NavigationBar::refresh);
    }
    refresh();
}

void NavigationBar::pushNavigationItem(NavigationItem* item, bool animated)
{
    QList<NavigationItem*> list = items();
    // A null item is dropped again by setItems(), so pushing one leaves the shown item unchanged.
    list.append(item);
    setItems(list, animated);
}

void NavigationBar::popNavigationItem(bool animated)
{
    QList<NavigationItem*> list = items();
    if (!list.isEmpty())
        list.removeLast();
    setItems(list, animated);
}

NavigationItem* NavigationBar::topItem() const
{
    const auto list = items();
    return list.isEmpty() ? nullptr : list.last();
}

NavigationItem* NavigationBar::backItem() const
{
    const auto list = items();
    // With items A, B, C this is B. With fewer than two there is nothing to go back to, and
    // refresh() shows no back button.
    return list.size() < 2 ? nullptr : list[list.size() - 2];
}

// Rebuilds the bar from the top item in a fixed order: old views out, back button, new item views,
// title, layout. It runs for a change in any item of the list, not just the top one, since the
// item below names the back button.
void NavigationBar::refresh()
{
    // Take out what the previous item showed; the items keep their views.
    for (const auto& v : m_shownViews)
        if (v && v->superview() == this)
            v->removeFromSuperview();
    m_shownViews.clear();
    NavigationItem* top = topItem();
    NavigationItem* back = backItem();
    const bool showBack = top && back && !top->hidesBackButton() &&
                          (top->leftBarButtonItems().isEmpty() || top->leftItemsSupplementBackButton());
    if (showBack) {
        // The button is made on first need and afterwards hidden, not deleted, so layout checks
        // isHidden() as well as the pointer.
        if (!m_backButton) {
            m_backButton = new Button(Button::Type::System, this);
            m_backButton->setTitleFont(Font::systemFont(17));
            m_backButton->addTarget(ControlEventTouchUpInside, [this](Control*) {
                // Read at the time of the tap, so setBackAction() may be called before or after
                // the button is made.
                if (m_backAction)
                    m_backAction();
            }, this);
        }
        // The back item's own button title wins over its screen title. An empty one, or one of
        // more than 6 UTF-16 units, gives way to the fixed word: "Inbox" (5) is kept, "Settings"
        // (8) is not.
        QString title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (title.isEmpty() || title.size() > 6)
            title = QStringLiteral("返回");
        m_backButton->setTitle(QStringLiteral("‹ ") + title);
        m_backButton->setTitleColor(tintColor());
        if (!m_backIndicator.isNull())
            m_backButton->setImage(m_backIndicator);
        // Must follow the title and image, as layoutSubviews() keeps the size found here.
        m_backButton->sizeToFit();
        m_backButton->setHidden(false);
    } else if (m_backButton) {
        m_backButton->setHidden(true);
    }
    if (top) {
        const QColor tint = tintColor();
        auto addItems = [this, &tint](const QList<BarButtonItem*>& list) {
            for (BarButtonItem* item : list) {
                item->setBarTintColor(tint);
                if (View* v = item->barView()) {
                    addSubview(v);
                    // Remembered so that the next refresh() can take out exactly these views, even
                    // if the top item has changed its lists by then.
                    m_shownViews.append(v);
                }
            }
        };
        addItems(top->leftBarButtonItems());
        addItems(top->rightBarButtonItems());
        if (View* tv = top->titleView()) {
            addSubview(tv);
            m_shownViews.append(tv);
        }
    }
    m_titleLabel->setText(top && !top->titleView() ? top->title() : QString());
    m_titleLabel->setHidden(!top || top->titleView());
    setNeedsLayout();
    // Laid out now, so the frames already fit the new items when the caller goes on.
    layoutIfNeeded();
}

QSizeF NavigationBar::sizeThatFits(const QSizeF& size) const
{
    return QSizeF(size.width() > 0 ? size.width() : bounds().width(), kHeight);
}

void NavigationBar::layoutSubviews()
{
    const QRectF b = bounds();
    NavigationItem* top = topItem();
    // left and right bound the free room and move inwards as views are placed.
    double left = kSideMargin;
    double right = b.width() - kSideMargin;
    // Places a list from its side inwards, so the first right item is the outermost. In a bar 320
    // wide, right items of 30 and 40 take 274 to 304 and 226 to 266, leaving right at 226.
    auto place = [&](const QList<BarButtonItem*>& list, bool fromLeft) {
        bool first = true;
        for (BarButtonItem* item : list) {
            double w = 0;
            View* v = nullptr;
            if (item->isFixedSpace()) {
                // A fixed space adds its width as given and no gap before it; a negative width
                // moves the next item outwards.
                w = item->width();
            } else if (item->isFlexibleSpace()) {
                w = 0;
            } else {
                v = item->barView();
                w = v ? v->frame().width() : 0;
            }
            if (!first && v)
                w += 0;
            const double gap = first ? 0 : kItemSpacing;
            if (fromLeft) {
                left += item->isFixedSpace() ? 0 : gap;
                if (v)
                    v->setFrame(QRectF(left, (b.height() - v->frame().height()) / 2, w, v->frame().height()));
                left += w;
            } else {
                right -= item->isFixedSpace() ? 0 : gap;
                if (v)
                    v->setFrame(QRectF(right - w, (b.height() - v->frame().height()) / 2, w, v->frame().height()));
                right -= w;
            }
            // Spaces and items without a view leave this set, so no gap comes before the first
            // real view.
            if (v)
                first = false;
        }
    };
    if (m_backButton && !m_backButton->isHidden()) {
        const QRectF f = m_backButton->frame();
        m_backButton->setFrame(QRectF(8, (b.height() - f.height()) / 2, f.width(), f.height()));
        // Replaces the side margin: behind a back button 60 wide, left is 68, or 76 if left items
        // follow.
        left = 8 + f.width();
    }
    if (top) {
        if (!top->leftBarButtonItems().isEmpty() && m_backButton && !m_backButton->isHidden())
            left += kItemSpacing;
        place(top->leftBarButtonItems(), true);
        place(top->rightBarButtonItems(), false);
    }
    // The widest title that can stay centred: twice the shorter way from the middle to either
    // side. With width 320, left 68 and right 226 that is 2 * min(92, 66) = 132.
    const double room = std::max(0.0, std::min(b.width() / 2 - left, right - b.width() / 2)) * 2;
    if (View* tv = top ? top->titleView() : nullptr) {
        const QRectF f = tv->frame();
        // Keeps its own width while it fits between the sides; the steps below shift it off centre
        // only as far as needed. With the numbers above, a view 150 wide would start at 85 and end
        // at 235, so it moves to 76.
        const double w = std::min(f.width(), std::max(room, right - left));
        double x = (b.width() - w) / 2;
        if (x < left)
            x = left;
        if (x + w > right)
            x = std::max(left, right - w);
        tv->setFrame(QRectF(x, (b.height() - f.height()) / 2, w, f.height()));
    } else {
        const double textWidth = Font::sizeOfText(m_titleLabel->text(), m_titleFont).width();
        // The text, with 2 points to spare, first tries the centred room. If that is too narrow it
        // may use the whole gap: a text of 140 needs 142, more than 132 but less than 158, and
        // ends up at 84 to 226.
        double w = std::min(textWidth + 2, room > 0 ? room : right - left);
        if (w < textWidth + 2)
            w = std::min(textWidth + 2, right - left);
        double x = (b.width() - w) / 2;
        if (x < left)
            x = left;
        if (x + w > right)
            x = std::max(left, right - w);
        m_titleLabel->setFrame(QRectF(x, 0, std::max(0.0, w), b.height()));
    }
}

// Collects what stands in the bar from left to right, gives each tappable piece a slot, and
// returns the one whose slot holds x, or null. Pieces with a null view are never returned but
// still cut the slots beside them.
View* NavigationBar::itemForSlotAt(double x) const
{
    enum class Side { Left, Middle, Right };
    struct Piece {
        View* view;  // null for what takes no taps but bounds its neighbours' (the title, a logo)
        QRectF frame;
        Side side;
    };
    // The larger of set and drawn alpha counts, so a view fading in or out is still seen.
    const auto seen = [](const View* v) {
        return v && !v->isHidden() && std::max(v->alpha(), v->presentation().alpha) >= 0.01;
    };
    QList<Piece> pieces;
    if (m_backButton && m_backButton->takesTouches())
        pieces.append({m_backButton, m_backButton->frame(), Side::Left});
    if (NavigationItem* top = topItem()) {
        const auto add = [&](View* v, Side side) {
            // An item's view may have been moved to another parent since the last refresh().
            if (v && v->superview() == this && seen(v))
                pieces.append({v->takesTouches() ? v : nullptr, v->frame(), side});
        };
        for (BarButtonItem* item : top->leftBarButtonItems())
            add(item->barView(), Side::Left);
        for (BarButtonItem* item : top->rightBarButtonItems())
            add(item->barView(), Side::Right);
        add(top->titleView(), Side::Middle);
    }
    if (!m_titleLabel->isHidden() && !m_titleLabel->text().isEmpty())
        pieces.append({nullptr, m_titleLabel->frame(), Side::Middle});
    // The edge rule and the cuts below take index neighbours as neighbours on the bar.
    std::sort(pieces.begin(), pieces.end(),
              [](const Piece& a, const Piece& b) { return a.frame.center().x() < b.frame.center().x(); });

    View* best = nullptr;
    double bestDistance = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (!piece.view)
            continue;
        const QRectF& f = piece.frame;
        const double centre = f.center().x();
        // Only an item on its side of the bar reaches that edge: a right item that
        // happens to be the leftmost one keeps to its own slot.
        const bool toLeftEdge = i == 0 && piece.side == Side::Left;
        const bool toRightEdge = i == pieces.size() - 1 && piece.side == Side::Right;
        // A slot is 44 wide about the centre, or the frame if that is wider. An item at 100 to 120
        // gets 88 to 132; a title starting at 125 cuts that to 125.
        double left = toLeftEdge ? 0.0 : std::min(f.left(), centre - kSlotWidth / 2);
        double right = toRightEdge ? bounds().width() : std::max(f.right(), centre + kSlotWidth / 2);
        if (i > 0)
            left = std::max(left, pieces[i - 1].frame.right());
        if (i < pieces.size() - 1)
            right = std::min(right, pieces[i + 1].frame.left());
        if (x < left || x > right)
            continue;
        const double distance = x < f.left() ? f.left() - x : (x > f.right() ? x - f.right() : 0.0);
        // Slots are cut at the neighbour's frame, not at its slot, so two can overlap between
        // items. On equal distance the left one stays.
        if (!best || distance < bestDistance) {
            best = piece.view;
            bestDistance = distance;
        }
    }
    return best;
}

View* NavigationBar::hitTest(const QPointF& point)
{
    View* hit = View::hitTest(point);
    // Nothing (a hidden bar, a point off it) or an item itself: as it is.
    if (hit != this && hit != m_titleLabel)
        return hit;
    View* item = itemForSlotAt(point.x());
    if (!item)
        return hit;
    // The item's nearest point, a hair inside its edges.
    const QRectF f = item->frame();
    // Keeps the point off the right and bottom edges. In a frame thinner than 0.02 half the size
    // is used, since std::clamp needs its low bound not above the high one.
    const double inset = std::min(0.01, std::min(f.width(), f.height()) / 2);
    const QPointF nearest(std::clamp(point.x(), f.left() + inset, f.right() - inset),
                          std::clamp(point.y(), f.top() + inset, f.bottom() - inset));
    // The item runs its own hit test, so a view inside it can answer. If it declines, the first
    // result stands.
    View* found = item->hitTest(item->convertPointFromView(nearest, this));
    return found ? found : hit;
}

void NavigationBar::drawRect(QPainter* painter, const QRectF& rect)
{
    const QImage image = m_backgrounds.value(int(BarMetrics::Default));
    if (!image.isNull()) {
        painter->drawImage(rect, image);
    } else {
        QColor fill = m_barTint;
        // An unset bar tint is an invalid QColor and falls back to the style's colour.
        if (!fill.isValid())
            fill = m_barStyle == BarStyle::Black ? QColor(0, 0, 0) : QColor(248, 248, 248);
        if (m_translucent)
            fill.setAlphaF(fill.alphaF() * 0.92f);
        painter->fillRect(rect, fill);
    }
    if (!m_shadowImage.isNull()) {
        // Starts at the bottom edge of rect, so the shadow falls below the bar.
        painter->drawImage(QRectF(rect.left(), rect.bottom(), rect.width(), imageSizeInPoints(m_shadowImage).height()),
                           m_shadowImage);
    } else if (image.isNull()) {
        // The half-point line belongs to the plain fill; under a background image without a shadow
        // image nothing is drawn.
        painter->fillRect(QRectF(rect.left(), rect.bottom() - 0.5, rect.width(), 0.5),
                          m_barStyle == BarStyle::Black ? QColor(40, 40, 40) : QColor(178, 178, 178));
    }
}

}  // namespace platform

#include "moc_NavigationBar.cpp"
