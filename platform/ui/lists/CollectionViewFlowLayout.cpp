/*
 * Places sections one after another along the scroll direction and breaks their items into lines
 * across it. prepareLayout rebuilds the sections, and a section is stored in one of three ways: as
 * a grid computed from one size, as frames measured in full, or as a grid of estimates that
 * measureItemsThrough replaces item by item. The rectangle and index path queries read only these
 * stored sections, so they need a prepare first. Delegate calls may re-enter the layout;
 * m_generation and m_valid reveal that to a measurement in progress.
 */
#include "platform/ui/lists/CollectionViewFlowLayout.h"

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewDelegate.h"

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
    // Starts at item 1 because prepareSections has already asked for item 0. The row is the first
    // argument of IndexPath, so only ip.row changes in the loop, and frames must hold items
    // entries.
    IndexPath ip(0, section);
    for (int i = 1; i < items; ++i) {
        ip.row = i;
        frames[i].setSize(delegate->sizeForItemAtIndexPath(view, ip).value_or(fallback));
    }
}

// Set by the default item size: a delegate that leaves a section's first item to it
// leaves every item of the section to it.
bool g_defaultItemSizeAnswered = false;

// The across positions of the items of one line of items len long.
void fillLineSlots(QList<double>& positions, double len, double start, double limit, double inter, int items)
{
    // The first slot is added without a test, so an item wider than the line still gets one and
    // later divisions by the slot count never meet zero. With len 100, start 10, limit 320 and
    // inter 10 the slots are 10 and 120; a third at 230 would end at 330. The items bound also
    // ends the loop when len + inter is zero or negative.
    double next = start;
    positions.append(next);
    next += len + inter;
    while (positions.size() < items && !(next + len > limit + 0.001)) {
        positions.append(next);
        next += len + inter;
    }
}

void moveAlong(QRectF& frame, double along, bool vertical)
{
    if (vertical)
        frame.moveTop(along);
    else
        frame.moveLeft(along);
}
}  // namespace

std::optional<QSizeF> CollectionViewDelegate::sizeForItemAtIndexPath(CollectionView*, const IndexPath&)
{
    // An override that falls back to this body for item 0 therefore makes its whole section
    // uniform, and its answers for the other items are not asked for.
    g_defaultItemSizeAnswered = true;
    return std::nullopt;
}

CollectionViewFlowLayout::CollectionViewFlowLayout(QObject* parent) : QObject(parent) {}

// Like the other property setters here, it invalidates even when the value is unchanged, so
// setting a property during layout schedules another pass.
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

void CollectionViewFlowLayout::setEstimatedItemSize(const QSizeF& size)
{
    m_estimatedItemSize = size;
    invalidateLayout();
}

// Out of line: the collection view's header includes this one.
CollectionView* CollectionViewFlowLayout::collectionView() const
{
    return m_collectionView;
}

void CollectionViewFlowLayout::setCollectionView(CollectionView* view)
{
    m_collectionView = view;
}

// Only marks the layout stale. The old sections stay and keep answering queries until the next
// prepareLayout, while measureItemsThrough refuses to work on them.
void CollectionViewFlowLayout::invalidateLayout()
{
    m_valid = false;
    if (m_collectionView)
        m_collectionView->setNeedsLayout();
}

// An estimate counts only when both its sides are positive and finite. If a section cannot be laid
// out with estimates, everything is prepared again with full measuring, a mode in which
// prepareSections does not return false.
void CollectionViewFlowLayout::prepareLayout()
{
    const QSizeF& e = m_estimatedItemSize;
    const bool estimate = e.width() > 0 && e.height() > 0 && std::isfinite(e.width()) && std::isfinite(e.height());
    if (!prepareSections(estimate))
        prepareSections(false);
}

// Rebuilds the sections from the data source and delegate. Returns false only when estimating
// meets a negative line spacing; m_sections is then empty and the caller has to run it again
// without estimates.
bool CollectionViewFlowLayout::prepareSections(bool estimate)
{
    // Set before the delegate is asked, so that an invalidation made inside one of its calls is
    // not overwritten at the end of the pass. The new generation tells a running
    // measureItemsThrough that its sections are gone.
    m_valid = true;
    ++m_generation;
    m_firstEstimated = 0;
    // Built apart from m_sections, keeping each section's arrays from the last pass so
    // that a reload of as many items writes over them without allocating; a delegate
    // that reloads the view while it is asked sees no half-built sections.
    std::vector<Section> built = std::exchange(m_sections, {});
    CollectionView* cv = m_collectionView;
    if (!cv || !cv->dataSource()) {
        m_contentSize = QSizeF(0, 0);
        return true;
    }
    CollectionViewDelegate* d = cv->delegate();
    const bool vertical = m_direction == ScrollDirection::Vertical;
    const QSizeF viewSize = cv->bounds().size();
    const EdgeInsets ci = cv->contentInset();
    // The length lines may fill across the scroll direction.
    const double across = vertical ? viewSize.width() - ci.left - ci.right : viewSize.height() - ci.top - ci.bottom;
    double pos = 0;  // along the scroll direction
    const int sections = cv->numberOfSections();
    // Sections kept from the last pass still carry their old values, which is why the loop below
    // resets the header, footer, flags and slots before filling them in.
    built.resize(sections);
    int firstEstimated = sections;
    for (int s = 0; s < sections; ++s) {
        Section& section = built[s];
        section.start = pos;
        section.header.reset();
        section.footer.reset();
        section.uniform = false;
        section.estimated = false;
        section.lineSlots.clear();
        const EdgeInsets in = (d ? d->insetForSectionAtIndex(cv, s) : std::nullopt).value_or(m_sectionInset);
        const double line = (d ? d->minimumLineSpacingForSectionAtIndex(cv, s) : std::nullopt).value_or(m_lineSpacing);
        const double inter =
            (d ? d->minimumInteritemSpacingForSectionAtIndex(cv, s) : std::nullopt).value_or(m_interitemSpacing);
        const QSizeF headerSize = (d ? d->referenceSizeForHeaderInSection(cv, s) : std::nullopt).value_or(m_headerSize);
        const QSizeF footerSize = (d ? d->referenceSizeForFooterInSection(cv, s) : std::nullopt).value_or(m_footerSize);
        const double headerLen = vertical ? headerSize.height() : headerSize.width();
        section.headerLen = headerLen;
        section.footerLen = vertical ? footerSize.height() : footerSize.width();
        section.insetBefore = vertical ? in.top : in.left;
        section.insetAfter = vertical ? in.bottom : in.right;
        // A header without length gets no attributes and takes no room. Its frame spans the full
        // view size across, untouched by the content and section insets, and it comes before the
        // section's leading inset.
        if (headerLen > 0) {
            CollectionViewLayoutAttributes a;
            a.kind = CollectionViewLayoutAttributes::Kind::Header;
            a.indexPath = IndexPath(0, s);
            a.frame = vertical ? QRectF(0, pos, viewSize.width(), headerLen) : QRectF(pos, 0, headerLen, viewSize.height());
            section.header = a;
            pos += headerLen;
        }
        pos += vertical ? in.top : in.left;
        const double start = vertical ? in.left : in.top;
        // limit is a coordinate, not a length: with across 300 and insets of 10 on both sides,
        // items start at 10 and must end by 290.
        const double limit = across - (vertical ? in.right : in.bottom);
        const int items = cv->numberOfItemsInSection(s);
        section.items = items;
        std::optional<QSizeF> firstSize;
        bool uniform = true;
        if (d && items > 0) {
            // Cleared right before the question, so that the flag afterwards tells about this
            // section's first item and not about an earlier call. Without a delegate the section
            // is uniform from the start.
            g_defaultItemSizeAnswered = false;
            firstSize = d->sizeForItemAtIndexPath(cv, IndexPath(0, s));
            uniform = g_defaultItemSizeAnswered;
        }
        if (uniform || items == 0) {
            section.frames = {};
            section.lines = {};
            section.maxEndUpTo = {};
            section.minStartFrom = {};
        }
        if (uniform && items > 0) {
            // One line's slots, placed as measureItems would place them.
            const QSizeF size = m_itemSize;
            fillLineSlots(section.lineSlots, vertical ? size.width() : size.height(), start, limit, inter, items);
            const double thick = vertical ? size.height() : size.width();
            // Rounds up: 10 items in 3 slots give (10 + 3 - 1) / 3 = 4 lines. The spacing counts
            // only between lines, so at thickness 50 and spacing 10 they take 3 * 60 + 50 = 230.
            const int lines = int((items + section.lineSlots.size() - 1) / section.lineSlots.size());
            section.uniform = true;
            section.measured = items;
            section.itemSize = size;
            section.firstLine = pos;
            section.linePitch = thick + line;
            pos += (lines - 1) * section.linePitch + thick;
        } else if (items > 0 && estimate) {
            // Lines are searched by their starts, which only grow when the spacing
            // does not go back.
            if (line < 0)
                return false;
            // The whole section is first laid out as a grid of the estimated size. The spacing,
            // limits and item 0's real answer are stored with it, because placeMeasuredItem later
            // needs the same values to break lines.
            const QSizeF size = m_estimatedItemSize;
            section.frames.clear();
            section.lines.clear();
            section.maxEndUpTo.clear();
            section.minStartFrom.clear();
            section.estimated = true;
            section.measured = 0;
            section.firstSize = firstSize;
            section.acrossStart = start;
            section.acrossLimit = limit;
            section.interitem = inter;
            section.lineSpacing = line;
            fillLineSlots(section.lineSlots, vertical ? size.width() : size.height(), start, limit, inter, items);
            const double thick = vertical ? size.height() : size.width();
            const int lines = int((items + section.lineSlots.size() - 1) / section.lineSlots.size());
            section.itemSize = size;
            section.firstLine = pos;
            section.linePitch = thick + line;
            pos += (lines - 1) * section.linePitch + thick;
            // Stays at the section count when nothing was estimated, which makes
            // measureItemsThrough end at once.
            firstEstimated = std::min(firstEstimated, s);
        } else if (items > 0) {
            pos = measureItems(section, s, firstSize, pos, start, limit, inter, line);
            section.measured = items;
        } else {
            section.measured = 0;
        }
        // pos is now the end of the last line in whichever way the items were placed, or the
        // unchanged start of the item area when there are none.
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
    m_sections = std::move(built);
    m_firstEstimated = firstEstimated;
    // Insets larger than the view would make across negative, so the content size clamps it to
    // zero.
    m_contentSize = vertical ? QSizeF(std::max(across, 0.0), pos) : QSizeF(pos, std::max(across, 0.0));
    return true;
}

// Measures in item order until the last line starts beyond along and the item named by through is
// measured. Returns false when the layout is stale or was rebuilt during a delegate call; the
// caller then has to prepare and try again. True means the positions in reach are final, even if
// nothing had to be asked.
bool CollectionViewFlowLayout::measureItemsThrough(double along, const IndexPath& through)
{
    CollectionView* cv = m_collectionView;
    if (!m_valid || !cv)
        return false;
    // Compared after every delegate call below and before section is read again, because a prepare
    // inside that call replaces m_sections and leaves the reference dangling.
    const quint64 generation = m_generation;
    bool asked = false;
    while (m_firstEstimated < int(m_sections.size())) {
        const int s = m_firstEstimated;
        for (;;) {
            const Section& section = m_sections[s];
            const int i = section.measured;
            if (i >= section.items)
                break;
            // An item may join the last line while that line starts in reach.
            const double lastStart = section.lines.empty() ? section.firstLine : section.lines.back().start;
            // The default through of (-1, -1) matches no section, so then along alone decides.
            if (!(lastStart <= along || s < through.section || (s == through.section && i <= through.row)))
                break;
            // Item 0 was answered during the prepare. Its stored size is used here, so the
            // delegate is not asked for it twice.
            QSizeF size = section.firstSize.value_or(m_itemSize);
            if (i > 0) {
                CollectionViewDelegate* d = cv->delegate();
                const std::optional<QSizeF> answer = d ? d->sizeForItemAtIndexPath(cv, IndexPath(i, s)) : std::nullopt;
                // A delegate that reloads the view while it is asked leaves these
                // sections behind: the caller starts over on the new ones.
                if (generation != m_generation || !m_valid)
                    return false;
                size = answer.value_or(m_itemSize);
            }
            placeMeasuredItem(m_sections[s], size);
            asked = true;
        }
        // An unfinished section means the reach ended inside it, and the later sections lie
        // further on. Uniform and empty sections have nothing left to measure and pass through to
        // the next one.
        if (m_sections[s].measured < m_sections[s].items)
            break;
        // The next section's start is final only once this one is complete.
        ++m_firstEstimated;
        placeSectionsFrom(s);
    }
    // A section measured in part has a new end as well, so its estimated rest, its footer and the
    // sections after it move before the content size is taken from the last one.
    if (asked) {
        // The completed sections were placed as they completed.
        placeSectionsFrom(m_firstEstimated);
        updateContentSize();
    }
    return true;
}

// Appends one item to the measured part of an estimated section and moves the estimated rest
// behind it. Items must come in order, since section.measured is both the index of this item and
// the number of frames stored.
void CollectionViewFlowLayout::placeMeasuredItem(Section& section, const QSizeF& size)
{
    // The same steps as measureItems, one item at a time, so that a section asked in
    // full lands where asking every size at once puts it.
    const bool vertical = m_direction == ScrollDirection::Vertical;
    QRectF f(QPointF(), size);
    const double len = vertical ? f.width() : f.height();
    const double thick = vertical ? f.height() : f.width();
    const int i = section.measured;
    // With start 0, limit 300 and spacing 10 between items, two items 140 wide sit at 0 and 150. A
    // third would end at 440, so it opens a line below the thickest item of the current one.
    if (i == 0 || section.next + len > section.acrossLimit + 0.001) {
        const double at = i == 0 ? section.firstLine
                                 : section.lines.back().start + (section.lineThickness + section.lineSpacing);
        section.lines.push_back({i, at, at});
        section.maxEndUpTo.push_back(at);
        // The line spacing is not negative in an estimated section, so no later line starts before
        // this one and its own start is already the minimum. No backward pass as in measureItems
        // is needed.
        section.minStartFrom.push_back(at);
        section.lineThickness = 0;
        section.next = section.acrossStart;
    }
    Line& line = section.lines.back();
    if (vertical)
        f.moveTo(section.next, line.start);
    else
        f.moveTo(line.start, section.next);
    section.next += len + section.interitem;
    section.lineThickness = std::max(section.lineThickness, thick);
    line.end = line.start + section.lineThickness;
    const size_t count = section.lines.size();
    // Only the last line can still grow, so only the last entry of the running maximum has to be
    // refreshed.
    section.maxEndUpTo[count - 1] = count > 1 ? std::max(section.maxEndUpTo[count - 2], line.end) : line.end;
    section.frames.push_back(f);
    ++section.measured;
    // From here on firstLine is where the estimated items begin, always on a fresh line even if
    // the last measured one has room. A line at 100 with thickness 60 and spacing 5 puts them at
    // 165.
    section.firstLine = line.start + (section.lineThickness + section.lineSpacing);
}

// Moves sections from first onward to follow the end of the one before, without asking the
// delegate. An index past the last section does nothing, which measureItemsThrough relies on once
// everything is measured.
void CollectionViewFlowLayout::placeSectionsFrom(int first)
{
    if (first < 0 || first >= int(m_sections.size()))
        return;
    const bool vertical = m_direction == ScrollDirection::Vertical;
    double pos = first > 0 ? m_sections[first - 1].end : m_sections[first].start;
    for (auto s = size_t(first); s < m_sections.size(); ++s) {
        Section& section = m_sections[s];
        if (!section.uniform && !section.estimated && section.items > 0) {
            // Measured in full when prepared: it does not follow estimates.
            pos = section.end;
            continue;
        }
        // Measured frames never move: a section with some starts where it is.
        if (section.uniform || section.measured == 0) {
            // Only sections without individually measured frames get here, so moving the start and
            // firstLine carries their whole grid along and no stored item frame goes out of date.
            section.start = pos;
            if (section.header) {
                moveAlong(section.header->frame, pos, vertical);
                pos += section.headerLen;
            }
            pos += section.insetBefore;
            section.firstLine = pos;
        }
        // In a uniform section measured equals items although the grid begins at item 0, so the
        // base has to be 0 there.
        const int base = section.uniform ? 0 : section.measured;
        if (section.items == 0) {
            // pos is where the items would start
        } else if (base < section.items) {
            const double thick = vertical ? section.itemSize.height() : section.itemSize.width();
            const auto perLine = int(section.lineSlots.size());
            // With 10 items, 4 of them measured and 3 slots, the 6 left need (6 + 3 - 1) / 3 = 2
            // lines.
            const int lines = (section.items - base + perLine - 1) / perLine;
            pos = section.firstLine;
            pos += (lines - 1) * section.linePitch + thick;
        } else {
            // Taken from the last line and not from firstLine, which already includes the spacing
            // to a line that will not come.
            pos = section.lines.back().start + section.lineThickness;
        }
        pos += section.insetAfter;
        if (section.footer) {
            moveAlong(section.footer->frame, pos, vertical);
            pos += section.footerLen;
        }
        section.end = pos;
    }
}

// Only the length along the scroll direction depends on measured sizes; the other side keeps the
// value from the prepare.
void CollectionViewFlowLayout::updateContentSize()
{
    const double end = m_sections.empty() ? 0 : m_sections.back().end;
    if (m_direction == ScrollDirection::Vertical)
        m_contentSize.setHeight(end);
    else
        m_contentSize.setWidth(end);
}

// Sizes and places every item of a section at once and returns the end of its last line, where the
// trailing inset begins. It needs at least one item and a delegate; prepareSections guarantees
// both, as a section without a delegate is uniform.
double CollectionViewFlowLayout::measureItems(Section& section, int sectionIndex,
                                              const std::optional<QSizeF>& firstSize, double along, double start,
                                              double limit, double inter, double line)
{
    CollectionView* cv = m_collectionView;
    CollectionViewDelegate* d = cv->delegate();
    const int items = section.items;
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
    // Breaks lines greedily: an item goes to a new line when it would end more than 0.001 past the
    // limit, a tolerance that keeps rounding in the running sum from pushing out an item that just
    // fits. Items align to the start of their line, and an item too long for a line is placed at
    // the start of one.
    for (int i = 0; i < items; ++i) {
        QRectF& f = frames[i];
        const double len = vertical ? f.width() : f.height();
        const double thick = vertical ? f.height() : f.width();
        if (i == 0) {
            lines.push_back({0, lineStart, lineStart});
        } else if (next + len > limit + 0.001) {
            // The end of a line is known only when the next one opens, because a later item may be
            // thicker. The last line is closed after the loop.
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
        lineThickness = std::max(lineThickness, thick);
    }
    lines.back().end = lineStart + lineThickness;
    const size_t count = lines.size();
    section.maxEndUpTo.resize(count);
    section.minStartFrom.resize(count);
    // Negative line spacing can make lines overlap or step back, so raw ends and starts are not
    // sorted. Lines spanning 0 to 100, 40 to 80 and 20 to 150 give running ends of 100, 100, 150
    // and minimum starts of 0, 20, 20, both in order and fit for searching.
    double maxEnd = -std::numeric_limits<double>::infinity();
    for (size_t l = 0; l < count; ++l) {
        maxEnd = std::max(maxEnd, lines[l].end);
        section.maxEndUpTo[l] = maxEnd;
    }
    double minStart = std::numeric_limits<double>::infinity();
    for (size_t l = count; l-- > 0;) {
        minStart = std::min(minStart, lines[l].start);
        section.minStartFrom[l] = minStart;
    }
    return lineStart + lineThickness;
}

// Computes a frame from the grid instead of reading a stored one. It serves uniform sections and
// the items of an estimated section that are not measured yet.
CollectionViewLayoutAttributes CollectionViewFlowLayout::uniformItem(const Section& section, int sectionIndex,
                                                                     int item) const
{
    const int perLine = int(section.lineSlots.size());
    // The grid of an estimated section begins after its measured items: with 4 measured and 3
    // slots, item 7 gives t = 3, which is the first slot of the second grid line.
    const int t = section.uniform ? item : item - section.measured;
    const double along = section.firstLine + (t / perLine) * section.linePitch;
    const double acrossPos = section.lineSlots[t % perLine];
    CollectionViewLayoutAttributes a;
    a.kind = CollectionViewLayoutAttributes::Kind::Cell;
    a.indexPath = IndexPath(item, sectionIndex);
    a.frame = m_direction == ScrollDirection::Vertical
                  ? QRectF(acrossPos, along, section.itemSize.width(), section.itemSize.height())
                  : QRectF(along, acrossPos, section.itemSize.width(), section.itemSize.height());
    return a;
}

// Valid only for items below section.measured, as frames holds no more than those in an estimated
// section.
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

// QRectF::intersects is false for an empty rectangle, so an item or footer without width or height
// is tested by its corner instead and still gets reported.
bool inRect(const QRectF& frame, const QRectF& rect)
{
    return frame.intersects(rect) || (frame.isEmpty() && rect.contains(frame.topLeft()));
}

}  // namespace

// Appends the measured items first and then those on the grid, which keeps item order because the
// measured ones are a prefix of the section.
void CollectionViewFlowLayout::appendItemsInRect(const Section& section, int sectionIndex, const QRectF& rect,
                                                 double from, double to,
                                                 QList<CollectionViewLayoutAttributes>& out) const
{
    if (section.items == 0)
        return;
    if (!section.uniform)
        appendMeasuredItemsInRect(section, sectionIndex, rect, from, to, out);
    const int base = section.uniform ? 0 : section.measured;
    if (base < section.items && (section.uniform || section.estimated)) {
        const int perLine = int(section.lineSlots.size());
        const int lines = (section.items - base + perLine - 1) / perLine;
        const double thick =
            m_direction == ScrollDirection::Vertical ? section.itemSize.height() : section.itemSize.width();
        int first = 0;
        int last = lines - 1;
        if (section.linePitch > 0) {
            // One line of margin on each side absorbs rounding; the exact test follows.
            first = std::max(0, int(std::floor((from - section.firstLine - thick) / section.linePitch)) - 1);
            last = std::min(lines - 1, int(std::floor((to - section.firstLine) / section.linePitch)) + 1);
        }
        for (int l = first; l <= last; ++l) {
            for (int i = base + l * perLine; i < std::min(section.items, base + (l + 1) * perLine); ++i) {
                CollectionViewLayoutAttributes a = uniformItem(section, sectionIndex, i);
                if (inRect(a.frame, rect))
                    out.append(a);
            }
        }
    }
}

void CollectionViewFlowLayout::appendMeasuredItemsInRect(const Section& section, int sectionIndex, const QRectF& rect,
                                                         double from, double to,
                                                         QList<CollectionViewLayoutAttributes>& out)
{
    // Bounds are inclusive: an empty element on the rect's edge still counts.
    const auto firstIt = std::partition_point(section.maxEndUpTo.cbegin(), section.maxEndUpTo.cend(),
                                              [from](double end) { return end < from; });
    const int lines = int(section.lines.size());
    // Begins at the first line whose running end reaches from, and stops once no remaining line
    // starts at or before to. Lines in between may still miss the rect, so their items are tested
    // one by one.
    for (auto l = int(firstIt - section.maxEndUpTo.cbegin()); l < lines && section.minStartFrom[l] <= to; ++l) {
        const int next = l + 1 < lines ? section.lines[l + 1].first : section.measured;
        for (int i = section.lines[l].first; i < next; ++i)
            if (inRect(section.frames[i], rect))
                out.append(measuredItem(section, sectionIndex, i));
    }
}

// Returns attributes in section order, with a section's header before its items and its footer
// after them. For parts not measured yet the frames are estimates, so a caller needing final
// positions runs measureItemsThrough first.
QList<CollectionViewLayoutAttributes> CollectionViewFlowLayout::layoutAttributesForElementsInRect(const QRectF& rect) const
{
    QList<CollectionViewLayoutAttributes> out;
    const bool vertical = m_direction == ScrollDirection::Vertical;
    const double from = vertical ? rect.top() : rect.left();
    const double to = vertical ? rect.bottom() : rect.right();
    // Sections follow one another: skip those that end before the rect.
    auto it = std::partition_point(m_sections.cbegin(), m_sections.cend(),
                                   [from](const Section& section) { return section.end < from; });
    // The comparisons include equality so that an empty section lying exactly on the edge of the
    // rect is still looked at.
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

// Gives nullopt for a section or row out of range, which also covers a layout that has not been
// prepared. An item past the measured ones gets its estimated frame, which can change as measuring
// goes on.
std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    const int s = indexPath.section;
    if (s < 0 || s >= int(m_sections.size()) || indexPath.row < 0 || indexPath.row >= m_sections[s].items)
        return std::nullopt;
    const Section& section = m_sections[s];
    return section.uniform || indexPath.row >= section.measured ? uniformItem(section, s, indexPath.row)
                                                                : measuredItem(section, s, indexPath.row);
}

// The result is also empty for a section whose header or footer has no length, and for the Cell
// kind, which is looked up by index path instead.
std::optional<CollectionViewLayoutAttributes>
CollectionViewFlowLayout::layoutAttributesForSupplementaryView(CollectionViewLayoutAttributes::Kind kind,
                                                               int section) const
{
    if (section < 0 || section >= int(m_sections.size()))
        return std::nullopt;
    switch (kind) {
    case CollectionViewLayoutAttributes::Kind::Header: return m_sections[section].header;
    case CollectionViewLayoutAttributes::Kind::Footer: return m_sections[section].footer;
    case CollectionViewLayoutAttributes::Kind::Cell: break;
    }
    return std::nullopt;
}

}  // namespace platform

#include "moc_CollectionViewFlowLayout.cpp"
