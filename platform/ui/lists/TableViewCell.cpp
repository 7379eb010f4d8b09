/*
 * Builds one table row and keeps its look and geometry current. The content view and separator
 * exist from construction, while labels, image view, delete button and grey selection view are
 * made when first needed, so later code tests those pointers. Geometry is left to
 * layoutSubviews(), which takes room from the right edge for the delete button or accessory and
 * gives the content view the rest. Selection and highlight both go through updateSelectionLook().
 * A tap on the delete button is passed to the table found by tableView().
 */
#include "platform/ui/lists/TableViewCell.h"

#include "platform/ui/lists/TableView.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/SlotSubview.h"

#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {

constexpr double kMargin = 15;
constexpr double kAccessoryWidth = 33;
constexpr double kDeleteWidth = 82;

// The drawn accessory marks (chevron, check mark, info circle).
class AccessoryMark final : public View {
public:
    explicit AccessoryMark(TableViewCell::AccessoryType type) : View(QRectF(0, 0, 20, 20)), m_type(type)
    {
        setUserInteractionEnabled(type == TableViewCell::AccessoryType::DetailButton ||
                                  type == TableViewCell::AccessoryType::DetailDisclosureButton);
    }
    TableViewCell::AccessoryType accessoryType() const { return m_type; }
    void drawRect(QPainter* painter, const QRectF& rect) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const QPointF c = rect.center();
        if (m_type == TableViewCell::AccessoryType::DisclosureIndicator) {
            QPen pen(QColor(199, 199, 204), 2);
            painter->setPen(pen);
            QPainterPath p;
            p.moveTo(c.x() - 3, c.y() - 6);
            p.lineTo(c.x() + 3, c.y());
            p.lineTo(c.x() - 3, c.y() + 6);
            painter->drawPath(p);
        } else if (m_type == TableViewCell::AccessoryType::Checkmark) {
            QPen pen(tintColor(), 2);
            painter->setPen(pen);
            QPainterPath p;
            p.moveTo(c.x() - 6, c.y());
            p.lineTo(c.x() - 2, c.y() + 5);
            p.lineTo(c.x() + 7, c.y() - 6);
            painter->drawPath(p);
        } else {
            // DetailButton and DetailDisclosureButton both end up here and look the same. None
            // does not, as setAccessoryType() makes no mark for it.
            painter->setPen(QPen(tintColor(), 1));
            painter->drawEllipse(c, 9, 9);
            painter->drawText(rect, Qt::AlignCenter, QStringLiteral("i"));
        }
        painter->restore();
    }

private:
    TableViewCell::AccessoryType m_type;
};

}  // namespace

TableViewCell::TableViewCell(CellStyle style, const QString& reuseIdentifier, View* superview)
    : View(QRectF(0, 0, 320, 44), superview), m_style(style), m_reuseIdentifier(reuseIdentifier)
{
    setBackgroundColor(Qt::white);
    // Made here and not on demand, because layoutSubviews() and the label getters use the content
    // view without a null check.
    m_contentView = new View(bounds(), this);
    m_separator = new View(QRectF(), this);
    m_separator->setUserInteractionEnabled(false);
    m_separator->setHidden(true);
}

// The first call creates the label, with a font size of 15 for Value2, 17 for Subtitle and 18 for
// Default and Value1. Its frame stays empty until the next layout.
Label* TableViewCell::textLabel()
{
    if (!m_textLabel) {
        m_textLabel = new Label(QRectF(), m_contentView);
        m_textLabel->setFont(Font::systemFont(m_style == CellStyle::Value2 ? 15 : (m_style == CellStyle::Subtitle ? 17 : 18)));
        m_textLabel->setHighlightedTextColor(Qt::black);
        if (m_style == CellStyle::Value2) {
            m_textLabel->setTextAlignment(TextAlignment::Right);
            m_textLabel->setTextColor(QColor(0, 122, 255));
        }
        setNeedsLayout();
    }
    return m_textLabel;
}

// Null for CellStyle::Default, so callers must check. The other styles get their label on the
// first call.
Label* TableViewCell::detailTextLabel()
{
    if (m_style == CellStyle::Default)
        return nullptr;
    if (!m_detailTextLabel) {
        m_detailTextLabel = new Label(QRectF(), m_contentView);
        m_detailTextLabel->setFont(Font::systemFont(m_style == CellStyle::Subtitle ? 12 : 17));
        if (m_style == CellStyle::Value1) {
            m_detailTextLabel->setTextAlignment(TextAlignment::Right);
            m_detailTextLabel->setTextColor(QColor(142, 142, 147));
        }
        setNeedsLayout();
    }
    return m_detailTextLabel;
}

ImageView* TableViewCell::imageView()
{
    if (!m_imageView) {
        m_imageView = new ImageView(QRectF(), m_contentView);
        setNeedsLayout();
    }
    return m_imageView;
}

void TableViewCell::setBackgroundView(View* view)
{
    // The old view is deleted only while this cell is still its QObject parent; one that has since
    // been given another parent is left alone.
    if (!swapSlotSubview(this, m_backgroundView, view, [this](View* old) {
            if (old->parent() == this)
                delete old;
        }))
        return;
    if (view)
        insertSubview(view, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(View* view)
{
    // The grey default is spared because updateSelectionLook() keeps using it through a raw
    // pointer, which would dangle if the view were deleted here.
    if (!swapSlotSubview(this, m_selectedBackgroundView, view, [this](View* old) {
            if (old->parent() == this && old != m_defaultSelectedBackground)
                delete old;
        }))
        return;
    updateSelectionLook();
    setNeedsLayout();
}

void TableViewCell::setAccessoryType(AccessoryType type)
{
    m_accessoryType = type;
    // A mark's type is fixed when it is built, so a change needs a new one. The pointer is cleared
    // because the next step may not assign it.
    if (m_accessoryDrawn) {
        delete m_accessoryDrawn;
        m_accessoryDrawn = nullptr;
    }
    if (type != AccessoryType::None && !m_accessoryView)
        m_accessoryDrawn = new AccessoryMark(type);
    if (m_accessoryDrawn)
        addSubview(m_accessoryDrawn);
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(View* view)
{
    if (!swapSlotSubview(this, m_accessoryView, view))
        return;
    if (view) {
        addSubview(view);
        // Hidden and not deleted, so that removing the custom view can bring the mark back.
        if (m_accessoryDrawn)
            m_accessoryDrawn->setHidden(true);
    } else if (m_accessoryDrawn) {
        m_accessoryDrawn->setHidden(false);
    }
    setNeedsLayout();
}

void TableViewCell::setSeparatorInset(const EdgeInsets& inset)
{
    m_separatorInset = inset;
    setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool)
{
    m_selected = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool)
{
    m_highlighted = highlighted;
    updateSelectionLook();
}

// Brings the selected background and the highlighted state of the built-in views in line with the
// flags. Either flag is enough, so clearing one while the other is set keeps the look.
void TableViewCell::updateSelectionLook()
{
    const bool show = (m_selected || m_highlighted) && m_selectionStyle != SelectionStyle::None;
    View* selectedView = m_selectedBackgroundView;
    if (show && !selectedView) {
        if (!m_defaultSelectedBackground) {
            m_defaultSelectedBackground = new View(bounds());
            // The QObject parent makes the cell own the view before it has been inserted as a
            // subview.
            m_defaultSelectedBackground->setParent(this);
            m_defaultSelectedBackground->setBackgroundColor(QColor(217, 217, 217));
        }
        selectedView = m_defaultSelectedBackground;
    }
    // Takes the default out when the look ends, and also when a custom view replaces it during
    // selection, so the two do not stack.
    if (m_defaultSelectedBackground && m_defaultSelectedBackground != selectedView &&
        m_defaultSelectedBackground->superview())
        m_defaultSelectedBackground->removeFromSuperview();
    if (selectedView) {
        if (show) {
            // The selected view goes directly above the background view: a background at index 0
            // gives index 1. Without one it goes to the very back, at index 0.
            const int index = m_backgroundView && m_backgroundView->superview() == this
                                  ? int(subviews().indexOf(m_backgroundView)) + 1
                                  : 0;
            if (selectedView->superview() != this)
                insertSubview(selectedView, index);
            selectedView->setFrame(bounds());
            selectedView->setHidden(false);
        } else if (selectedView->superview() == this) {
            selectedView->removeFromSuperview();
        }
    }
    const bool highlightText = show;
    if (m_textLabel)
        m_textLabel->setHighlighted(highlightText);
    if (m_detailTextLabel)
        m_detailTextLabel->setHighlighted(highlightText);
    if (m_imageView)
        m_imageView->setHighlighted(highlightText);
}

void TableViewCell::setEditing(bool editing, bool)
{
    m_editing = editing;
    if (!editing && m_showingDelete)
        showDeleteConfirmation(QString(), false);
    setNeedsLayout();
}

// Resets selection, highlight and the delete button only. Text, image, accessory and backgrounds
// stay from the previous row, so whoever fills the cell must set or clear them. The flags are
// written directly, so overrides of setSelected() and setHighlighted() do not run.
void TableViewCell::prepareForReuse()
{
    m_selected = false;
    m_highlighted = false;
    if (m_showingDelete)
        showDeleteConfirmation(QString(), false);
    updateSelectionLook();
}

void TableViewCell::willTransitionToState(unsigned) {}

void TableViewCell::didTransitionToState(unsigned) {}

// Looks at the direct superview only; null when that is not a TableView.
TableView* TableViewCell::tableView() const
{
    return qobject_cast<TableView*>(superview());
}

void TableViewCell::setSeparatorVisible(bool visible, const QColor& color)
{
    m_separator->setHidden(!visible);
    m_separator->setBackgroundColor(color);
    setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const QString& title, bool show)
{
    if (show) {
        if (!m_deleteButton) {
            auto* button = new Button(QRectF(), this);
            button->setBackgroundColor(QColor(255, 59, 48));
            button->setTitleColor(Qt::white);
            button->setTitleFont(Font::systemFont(17));
            button->addTarget(ControlEventTouchUpInside, [this](Control*) {
                // The row is looked up at the time of the tap, because a reused cell may stand for
                // another row by then. Without a table or a row the tap does nothing.
                if (TableView* table = tableView()) {
                    if (auto ip = table->indexPathForCell(this))
                        table->commitDeleteForRow(*ip);
                }
            }, this);
            m_deleteButton = button;
        }
        static_cast<Button*>(m_deleteButton)->setTitle(title);
        m_deleteButton->setHidden(false);
        bringSubviewToFront(m_deleteButton);
        m_showingDelete = true;
    } else {
        if (m_deleteButton)
            m_deleteButton->setHidden(true);
        m_showingDelete = false;
    }
    setNeedsLayout();
    layoutIfNeeded();
}

// The value right is the edge still free for content. The delete button and the accessory never
// both take from it: a cell 320 wide leaves 238 beside the delete button, or 287 beside a drawn
// mark.
void TableViewCell::layoutSubviews()
{
    const QRectF b = bounds();
    double right = b.width();
    if (m_showingDelete && m_deleteButton) {
        m_deleteButton->setFrame(QRectF(b.width() - kDeleteWidth, 0, kDeleteWidth, b.height()));
        right -= kDeleteWidth;
    }
    View* accessory = m_accessoryView ? m_accessoryView.data() : m_accessoryDrawn;
    if (accessory && !accessory->isHidden() && !m_showingDelete) {
        const QSizeF s = accessory->frame().size();
        // A custom view keeps its own size and ends 15 before the edge; a drawn mark is 20 wide
        // and ends 8 before it. At a width of 320 the mark starts at 292, 5 past the content's end
        // at 287.
        const double w = m_accessoryView ? s.width() : 20;
        const double h = m_accessoryView ? s.height() : 20;
        accessory->setFrame(QRectF(right - w - (m_accessoryView ? kMargin : 8), (b.height() - h) / 2, w, h));
        right -= (m_accessoryView ? w + kMargin : kAccessoryWidth);
    }
    if (m_backgroundView)
        m_backgroundView->setFrame(b);
    if (m_selectedBackgroundView && m_selectedBackgroundView->superview() == this)
        m_selectedBackgroundView->setFrame(b);
    if (m_defaultSelectedBackground && m_defaultSelectedBackground->superview() == this)
        m_defaultSelectedBackground->setFrame(b);
    // Clamped because a narrow cell can run out of room: a width of 60 less the delete button is
    // -22, which becomes 0.
    m_contentView->setFrame(QRectF(0, 0, std::max(0.0, right), b.height()));
    const double sepHeight = 0.5;
    m_separator->setFrame(QRectF(m_separatorInset.left, b.height() - sepHeight,
                                 std::max(0.0, b.width() - m_separatorInset.left - m_separatorInset.right), sepHeight));
    // Repeated on each pass, because subviews added since the last one would otherwise lie over
    // the line.
    bringSubviewToFront(m_separator);

    // Built-in labels by style.
    const QRectF c = m_contentView->bounds();
    // The left edge for the next item. Indentation level 2 starts at 35, and an image 29 wide then
    // moves the text to 79.
    double x = kMargin + m_indentationLevel * 10;
    if (m_imageView && !m_imageView->image().isNull()) {
        const QSizeF s = imageSizeInPoints(m_imageView->image());
        m_imageView->setFrame(QRectF(x, (c.height() - s.height()) / 2, s.width(), s.height()));
        x += s.width() + kMargin;
    }
    const double textRight = c.width() - kMargin;
    switch (m_style) {
    case CellStyle::Default:
        if (m_textLabel)
            m_textLabel->setFrame(QRectF(x, 0, std::max(0.0, textRight - x), c.height()));
        break;
    case CellStyle::Subtitle: {
        // Both lines are centred as one block, and an empty detail text counts as no height. With
        // a cell height of 44 and lines of 20 and 14, the block starts at 5 and the detail at 25.
        const double h1 = m_textLabel ? Font::lineHeight(m_textLabel->font()) : 0;
        const double h2 = m_detailTextLabel && !m_detailTextLabel->text().isEmpty()
                              ? Font::lineHeight(m_detailTextLabel->font())
                              : 0;
        const double top = (c.height() - h1 - h2) / 2;
        if (m_textLabel)
            m_textLabel->setFrame(QRectF(x, top, std::max(0.0, textRight - x), h1));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(QRectF(x, top + h1, std::max(0.0, textRight - x), h2));
        break;
    }
    case CellStyle::Value1: {
        // The detail gets the width it asks for and the main text the rest, less a gap of 8. With
        // x at 15, textRight at 305 and a detail 60 wide, the detail starts at 245 and the text is
        // 222 wide.
        const double dw = m_detailTextLabel ? m_detailTextLabel->sizeThatFits(QSizeF()).width() : 0;
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(QRectF(textRight - dw, 0, dw, c.height()));
        if (m_textLabel)
            m_textLabel->setFrame(QRectF(x, 0, std::max(0.0, textRight - dw - 8 - x), c.height()));
        break;
    }
    case CellStyle::Value2: {
        // Fixed columns: from x 15 the right-aligned text ends at 85 and the detail starts at 91.
        const double split = x + 76;
        if (m_textLabel)
            m_textLabel->setFrame(QRectF(x, 0, 76 - 6, c.height()));
        if (m_detailTextLabel)
            m_detailTextLabel->setFrame(QRectF(split, 0, std::max(0.0, textRight - split), c.height()));
        break;
    }
    }
}

}  // namespace platform

#include "moc_TableViewCell.cpp"
