/*
 * Flows a collection view's items into lines, stacks the sections along the scroll direction, and
 * answers which elements touch a rect. Changing a property only marks the layout stale and asks
 * the view for a layout pass; prepareLayout() does the calculating and leaves its result in
 * m_sections. A section whose items share the layout's item size is stored as one line's pattern,
 * while others get a frame per item from measureItems(). The queries read m_sections without
 * looking at m_valid, so until the next prepareLayout() they answer from the last one.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {

// Kept out of line, so that the few values the loop needs stay in registers across the
// delegate's calls.
[[gnu::noinline]] void askItemSizes(CollectionViewDelegate* delegate, CollectionView* view, int section,
                                    QRectF* frames, int items, QSizeF fallback)
{
    IndexPath ip(0, section);
    // Starts at 1 because prepareLayout() has already asked for item 0 to choose between the
    // uniform and the measured layout.
    for (int i = 1; i < items; ++i) {
        ip.row = i;
        // Sets the size alone; the position still holds an old or zero value until measureItems()
        // moves the frame.
        frames[i].setSize(delegate->sizeForItemAtIndexPath(view, ip).value_or(fallback));
    }
}

// Set by the default item size: a delegate that leaves a section's first item to it
// leaves every item of the section to it.
bool g_defaultItemSizeAnswered = false;
}  // namespace

std::optional<QSizeF> CollectionViewDelegate::sizeForItemAtIndexPath(CollectionView*, const IndexPath&)
{
    // prepareLayout() clears this flag just before asking for item 0 and reads it just after. An
    // override that returns nullopt by itself leaves the flag false, so its section is measured
    // item by item with the fallback size.
    g_defaultItemSizeAnswered = true;
    return std::nullopt;
}

CollectionViewFlowLayout::CollectionViewFlowLayout(QObject* parent) : QObject(parent) {}

void CollectionViewFlowLayout::setScrollDirection(ScrollDirection direction)
{
    m_direction = direction;
    invalidateLayout();
}

void CollectionViewFlowLayout::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumLineSpacing(double spacing)
{
    m_lineSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setMinimumInteritemSpacing(double spacing)
{
    m_interitemSpacing = spacing;
    invalidateLayout();
}

void CollectionViewFlowLayout::setSectionInset(const EdgeInsets& inset)
{
    m_sectionInset = inset;
    invalidateLayout();
}

void CollectionViewFlowLayout::setHeaderReferenceSize(const QSizeF& size)
{
    m_headerSize = size;
    invalidateLayout();
}

void CollectionViewFlowLayout::setFooterReferenceSize(const QSizeF& size)
{
    m_footerSize = size;
    invalidateLayout();
}

// Computes nothing itself, so several property changes in a row cost one calculation at the next
// layout pass. Without a collection view only the flag changes.
void CollectionViewFlowLayout::invalidateLayout()
{
    m_valid = false;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

void CollectionViewFlowLayout::prepareLayout()
{
    // Set before the delegate is asked: if one of its answers calls invalidateLayout(), the layout
    // stays stale instead of being marked valid at the end.
    m_valid = true;
    // Built apart from m_sections, keeping each section's arrays from the last pass so
    // that a reload of as many items writes over them without allocating; a delegate
    // that reloads the view while it is asked sees no half-built sections.
    std::vector<Section> built = std::exchange(m_sections, {});
    CollectionView* cv = m_collectionView;
    // m_sections was emptied by the exchange above, so without a view or data source every query
    // finds nothing.
    if (!cv || !cv->dataSource()) {
        m_contentSize = QSizeF(0, 0);
        return;
    }
    CollectionViewDelegate* d = cv->delegate();
    const bool vertical = m_direction == ScrollDirection::Vertical;
    const QSizeF viewSize = cv->bounds().size();
    const EdgeInsets ci = cv->contentInset();
    // The length lines may fill across the scroll direction.
    const double across = vertical ? viewSize.width() - ci.left - ci.right : viewSize.height() - ci.top - ci.bottom;
    double pos = 0;  // along the scroll direction
    const int sections = cv->numberOfSections();
    // Sections that survive the resize still carry the last pass's values, which is why header,
    // footer, uniform flag and slots are reset one by one below.
    built.resize(sections);
    for (int s = 0; s < sections; ++s) {
        Section& section = built[s];
        section.start = pos;
        section.header.reset();
        section.footer.reset();
        section.uniform = false;
        section.lineSlots.clear();
        // For each of these five values the delegate's answer for the section wins, and the
        // layout's own property fills in when there is no delegate or no answer.
        const EdgeInsets in = (d ? d->insetForSectionAtIndex(cv, s) : std::nullopt).value_or(m_sectionInset);
        const double line = (d ? d->minimumLineSpacingForSectionAtIndex(cv, s) : std::nullopt).value_or(m_lineSpacing);
        const double inter =
            (d ? d->minimumInteritemSpacingForSectionAtIndex(cv, s) : std::nullopt).value_or(m_interitemSpacing);
        const QSizeF headerSize = (d ? d->referenceSizeForHeaderInSection(cv, s) : std::nullopt).value_or(m_headerSize);
        const QSizeF footerSize = (d ? d->referenceSizeForFooterInSection(cv, s) : std::nullopt).value_or(m_footerSize);
        const double headerLen = vertical ? headerSize.height() : headerSize.width();
        // A length of zero creates no header element and takes no space. The frame spans the
        // view's whole width (or height), since section insets apply to the items alone.
        if (headerLen > 0) {
            CollectionViewLayoutAttributes a;
            a.kind = CollectionViewLayoutAttributes::Kind::Header;
            a.indexPath = IndexPath(0, s);
            a.frame = vertical ? QRectF(0, pos, viewSize.width(), headerLen) : QRectF(pos, 0, headerLen, viewSize.height());
            section.header = a;
            pos += headerLen;
        }
        // Added for an empty section too, so a section without items still takes up its insets,
        // header and footer.
        pos += vertical ? in.top : in.left;
        const double start = vertical ? in.left : in.top;
        // With a 320-point-wide view, no content inset and section insets of 10 left and right,
        // items run from start 10 to limit 310.
        const double limit = across - (vertical ? in.right : in.bottom);
        const int items = cv->numberOfItemsInSection(s);
        section.items = items;
        std::optional<QSizeF> firstSize;
        bool uniform = true;
        // Without a delegate the section stays uniform. With one, the answer for item 0 decides,
        // and it is kept in firstSize so that measureItems() need not ask again.
        if (d && items > 0) {
            g_defaultItemSizeAnswered = false;
            firstSize = d->sizeForItemAtIndexPath(cv, IndexPath(0, s));
            uniform = g_defaultItemSizeAnswered;
        }
        // A section measured in the last pass may be uniform or empty now; its old frames and line
        // bounds must not outlive that change.
        if (uniform || items == 0) {
            section.frames = {};
            section.lines = {};
            section.maxEndUpTo = {};
            section.minStartFrom = {};
        }
        if (uniform && items > 0) {
            // One line's slots, placed as measureItems would place them.
            const QSizeF size = m_itemSize;
            const double len = vertical ? size.width() : size.height();
            // The first slot is taken without a fit test, so an item wider than the line still
            // gets a line, and the divisions by the slot count never meet zero.
            double next = start;
            section.lineSlots.append(next);
            next += len + inter;
            // The 0.001 lets an item that overshoots only by rounding stay on the line. Items of
            // 50 with spacing 10 in a width of 320 get slots 0, 60, 120, 180 and 240; the next
            // would end at 350. The item count caps the slots, so a short section keeps no unused
            // ones.
            while (section.lineSlots.size() < items && !(next + len > limit + 0.001)) {
                section.lineSlots.append(next);
                next += len + inter;
            }
            const double thick = vertical ? size.height() : size.width();
            // Rounds up: 12 items in 5 slots give (12 + 4) / 5 = 3 lines.
            const int lines = int((items + section.lineSlots.size() - 1) / section.lineSlots.size());
            section.uniform = true;
            section.itemSize = size;
            section.firstLine = pos;
            section.linePitch = thick + line;
            // Line spacing lies between lines only, not after the last: 3 lines of 50 with spacing
            // 10 take 2 * 60 + 50 = 170.
            pos += (lines - 1) * section.linePitch + thick;
        } else if (items > 0) {
            pos = measureItems(section, s, firstSize, pos, start, limit, inter, line);
        }
        pos += vertical ? in.bottom : in.right;
        const double footerLen = vertical ? footerSize.height() : footerSize.width();
        if (footerLen > 0) {
            CollectionViewLayoutAttributes a;
            a.kind = CollectionViewLayoutAttributes::Kind::Footer;
            a.indexPath = IndexPath(0, s);
            a.frame = vertical ? QRectF(0, pos, viewSize.width(), footerLen) : QRectF(pos, 0, footerLen, viewSize.height());
            section.footer = a;
            pos += footerLen;
        }
        section.end = pos;
    }
    // Published only now that every section is complete.
    m_sections = std::move(built);
    // Content insets larger than the view make across negative, so that side of the content size
    // stops at 0.
    m_contentSize = vertical ? QSizeF(std::max(across, 0.0), pos) : QSizeF(pos, std::max(across, 0.0));
}

// Needs at least one item: frames[0] and lines.back() are used without a test. It fills the line
// bounds in the same call because appendItemsInRect() indexes them in step with lines.
double CollectionViewFlowLayout::measureItems(Section& section, int sectionIndex,
                                              const std::optional<QSizeF>& firstSize, double along, double start,
                                              double limit, double inter, double line)
{
    CollectionView* cv = m_collectionView;
    // Not tested for null, because prepareLayout() comes here only after a delegate was asked for
    // item 0.
    CollectionViewDelegate* d = cv->delegate();
    const int items = section.items;
    // Frames left from the last pass need no clearing, as each one gets a new size and then a new
    // position.
    section.frames.resize(items);
    QRectF* frames = section.frames.data();
    // Asking every size first keeps the placement below free of calls, so its running
    // positions stay in registers.
    const QSizeF fallback = m_itemSize;
    frames[0].setSize(firstSize.value_or(fallback));
    askItemSizes(d, cv, sectionIndex, frames, items, fallback);
    const bool vertical = m_direction == ScrollDirection::Vertical;
    std::vector<Line>& lines = section.lines;
    lines.clear();
    double lineStart = along;
    double lineThickness = 0;
    // Where the next item would go on this line: one add per item carries over.
    double next = start;
    for (int i = 0; i < items; ++i) {
        QRectF& f = frames[i];
        const double len = vertical ? f.width() : f.height();
        const double thick = vertical ? f.height() : f.width();
        // Item 0 opens the first line whatever its size, so the branch below always has a line to
        // close.
        if (i == 0) {
            lines.push_back({0, lineStart, lineStart});
        } else if (next + len > limit + 0.001) {
            // The end is known only when the line closes, since its thickest item may come last.
            // Heights 40, 60 and 30 on three lines with line spacing 10 start at 0, 50 and 120,
            // and the method returns 150.
            lines.back().end = lineStart + lineThickness;
            lineStart += lineThickness + line;
            lineThickness = 0;
            next = start;
            lines.push_back({i, lineStart, lineStart});
        }
        if (vertical)
            f.moveTo(next, lineStart);
        else
            f.moveTo(lineStart, next);
        next += len + inter;
        // The thickest item sets the line's thickness; thinner ones stay aligned to the line's
        // start.
        lineThickness = std::max(lineThickness, thick);
    }
    lines.back().end = lineStart + lineThickness;
    const size_t count = lines.size();
    section.maxEndUpTo.resize(count);
    section.minStartFrom.resize(count);
    // Negative line spacing can put line ends and starts out of order, which a binary search
    // cannot take, so sorted bounds are kept beside them. With thicknesses 100, 40, 100 and
    // spacing -50, the ends 100, 90, 140 become 100, 100, 140.
    double maxEnd = -std::numeric_limits<double>::infinity();
    for (size_t l = 0; l < count; ++l) {
        maxEnd = std::max(maxEnd, lines[l].end);
        section.maxEndUpTo[l] = maxEnd;
    }
    double minStart = std::numeric_limits<double>::infinity();
    // Runs backwards, testing before it decrements, so the unsigned index stops at 0 without
    // wrapping. The starts 0, 50, 40 of the same example become 0, 40, 40.
    for (size_t l = count; l-- > 0;) {
        minStart = std::min(minStart, lines[l].start);
        section.minStartFrom[l] = minStart;
    }
    return lineStart + lineThickness;
}

CollectionViewLayoutAttributes CollectionViewFlowLayout::uniformItem(const Section& section, int sectionIndex,
                                                                     int item) const
{
    const int perLine = int(section.lineSlots.size());
    const double along = section.firstLine + (item / perLine) * section.linePitch;
    const double acrossPos = section.lineSlots[item % perLine];
    CollectionViewLayoutAttributes a;
    a.kind = CollectionViewLayoutAttributes::Kind::Cell;
    a.indexPath = IndexPath(item, sectionIndex);
    a.frame = m_direction == ScrollDirection::Vertical
                  ? QRectF(acrossPos, along, section.itemSize.width(), section.itemSize.height())
                  : QRectF(along, acrossPos, section.itemSize.width(), section.itemSize.height());
    return a;
}

// The item must lie within the section's count; callers check that.
CollectionViewLayoutAttributes CollectionViewFlowLayout::measuredItem(const Section& section, int sectionIndex,
                                                                      int item)
{
    CollectionViewLayoutAttributes a;
    a.kind = CollectionViewLayoutAttributes::Kind::Cell;
    a.indexPath = IndexPath(item, sectionIndex);
    a.frame = section.frames[item];
    return a;
}

namespace {

bool inRect(const QRectF& frame, const QRectF& rect)
{
    // intersects() is false for a frame without width or height, so such an element counts when
    // its top-left corner is in the rect or on its edge.
    return frame.intersects(rect) || (frame.isEmpty() && rect.contains(frame.topLeft()));
}

}  // namespace

// Narrows the section to the lines that may reach from..to, then tests each of their items against
// the whole rect, which also drops items outside it across the scroll direction.
void CollectionViewFlowLayout::appendItemsInRect(const Section& section, int sectionIndex, const QRectF& rect,
                                                 double from, double to,
                                                 QList<CollectionViewLayoutAttributes>& out) const
{
    if (section.items == 0)
        return;
    if (section.uniform) {
        const int perLine = int(section.lineSlots.size());
        const int lines = (section.items + perLine - 1) / perLine;
        const double thick =
            m_direction == ScrollDirection::Vertical ? section.itemSize.height() : section.itemSize.width();
        int first = 0;
        int last = lines - 1;
        // With a pitch of zero or less, lines cannot be found by division, so all of them are
        // tested.
        if (section.linePitch > 0) {
            // One line of margin on each side absorbs rounding; the exact test follows.
            first = std::max(0, int(std::floor((from - section.firstLine - thick) / section.linePitch)) - 1);
            last = std::min(lines - 1, int(std::floor((to - section.firstLine) / section.linePitch)) + 1);
        }
        for (int l = first; l <= last; ++l) {
            // The last line may be short, hence the cap at the item count.
            for (int i = l * perLine; i < std::min(section.items, (l + 1) * perLine); ++i) {
                CollectionViewLayoutAttributes a = uniformItem(section, sectionIndex, i);
                if (inRect(a.frame, rect))
                    out.append(a);
            }
        }
        return;
    }
    // Bounds are inclusive: an empty element on the rect's edge still counts.
    const auto firstIt = std::partition_point(section.maxEndUpTo.cbegin(), section.maxEndUpTo.cend(),
                                              [from](double end) { return end < from; });
    const int lines = int(section.lines.size());
    // Once even the smallest start from here on lies past the rect, no later line can touch it.
    for (auto l = int(firstIt - section.maxEndUpTo.cbegin()); l < lines && section.minStartFrom[l] <= to; ++l) {
        // A line stores only its first item; it ends where the next line begins, or at the
        // section's last item.
        const int next = l + 1 < lines ? section.lines[l + 1].first : section.items;
        for (int i = section.lines[l].first; i < next; ++i)
            if (inRect(section.frames[i], rect))
                out.append(measuredItem(section, sectionIndex, i));
    }
}

// Returns elements section by section, header first, then items in index order, then footer.
QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) const
{
    QList<CollectionViewLayoutAttributes> out;
    const bool vertical = m_direction == ScrollDirection::Vertical;
    const double from = vertical ? rect.top() : rect.left();
    const double to = vertical ? rect.bottom() : rect.right();
    // Sections follow one another: skip those that end before the rect.
    auto it = std::partition_point(m_sections.cbegin(), m_sections.cend(),
                                   [from](const Section& section) { return section.end < from; });
    // Stops at the first section that starts past the rect, relying on sections lying in order
    // along the scroll direction.
    for (; it != m_sections.cend() && it->start <= to; ++it) {
        const int s = int(it - m_sections.cbegin());
        if (it->header && inRect(it->header->frame, rect))
            out.append(*it->header);
        appendItemsInRect(*it, s, rect, from, to, out);
        if (it->footer && inRect(it->footer->frame, rect))
            out.append(*it->footer);
    }
    return out;
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    const int s = indexPath.section;
    // Until a prepareLayout() with a data source has run there are no sections, and every path
    // ends here.
    if (s < 0 || s >= int(m_sections.size()) || indexPath.row < 0 || indexPath.row >= m_sections[s].items)
        return std::nullopt;
    const Section& section = m_sections[s];
    return section.uniform ? uniformItem(section, s, indexPath.row) : measuredItem(section, s, indexPath.row);
}

std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryView(CollectionViewLayoutAttributes::Kind kind,
                                                               int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return std::nullopt;
    switch (kind) {
    // Empty when the section's header had no length, as is the footer below.
    case CollectionViewLayoutAttributes::Kind::Header: return m_sections[section].header;
    case CollectionViewLayoutAttributes::Kind::Footer: return m_sections[section].footer;
    // A section number alone does not name a cell, so this kind gets no answer.
    case CollectionViewLayoutAttributes::Kind::Cell: break;
    }
    return std::nullopt;
}

}  // namespace platform
