/*
 * Shows a data source's items in a scroll view, keeping views on display only for what the layout
 * places in the visible rectangle. Data changes drop the cached counts and invalidate the layout;
 * ensureLayout() then prepares it and sets the content size, and layoutItems() retires views that
 * left and asks the data source for those that arrived. Retired views wait hidden in m_reuseQueue,
 * from which the dequeue methods serve the data source. Selection is held as index paths in
 * m_selected, so it outlives the cells, and a touch changes it when it lifts on the item it
 * started on.
 */
#include "platform/ui/lists/CollectionView.h"

#include "platform/ui/lists/CollectionReusableView.h"
#include "platform/ui/lists/CollectionViewCell.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/views/SlotSubview.h"
#include "platform/ui/views/Touch.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace platform {

int CollectionViewDataSource::numberOfSectionsInCollectionView(CollectionView*)
{
    return 1;
}

CollectionReusableView* CollectionViewDataSource::viewForSupplementaryElement(CollectionView*,
                                                                              CollectionViewLayoutAttributes::Kind,
                                                                              const IndexPath&)
{
    return nullptr;
}

bool CollectionViewDelegate::shouldHighlightItemAtIndexPath(CollectionView*, const IndexPath&)
{
    // A false answer leaves the touch without an item, so its lift selects nothing either.
    return true;
}
bool CollectionViewDelegate::shouldSelectItemAtIndexPath(CollectionView*, const IndexPath&)
{
    return true;
}
void CollectionViewDelegate::didSelectItemAtIndexPath(CollectionView*, const IndexPath&) {}
void CollectionViewDelegate::didDeselectItemAtIndexPath(CollectionView*, const IndexPath&) {}
void CollectionViewDelegate::willDisplayCell(CollectionView*, CollectionViewCell*, const IndexPath&) {}
void CollectionViewDelegate::didEndDisplayingCell(CollectionView*, CollectionViewCell*, const IndexPath&) {}
std::optional<EdgeInsets> CollectionViewDelegate::insetForSectionAtIndex(CollectionView*, int)
{
    // An empty optional says the delegate sets no value, which is different from zero; the
    // defaults below do the same.
    return std::nullopt;
}
std::optional<double> CollectionViewDelegate::minimumLineSpacingForSectionAtIndex(CollectionView*, int)
{
    return std::nullopt;
}
std::optional<double> CollectionViewDelegate::minimumInteritemSpacingForSectionAtIndex(CollectionView*, int)
{
    return std::nullopt;
}
std::optional<QSizeF> CollectionViewDelegate::referenceSizeForHeaderInSection(CollectionView*, int)
{
    return std::nullopt;
}
std::optional<QSizeF> CollectionViewDelegate::referenceSizeForFooterInSection(CollectionView*, int)
{
    return std::nullopt;
}

namespace {

QString kindKey(CollectionViewLayoutAttributes::Kind kind, const QString& id)
{
    // Kind 1 with id "header" gives "1/header"; the leading number keeps these keys apart from the
    // "cell/" ones in the reuse queue.
    return QString::number(int(kind)) + QLatin1Char('/') + id;
}

QString slotKey(CollectionViewLayoutAttributes::Kind kind, int section)
{
    // Identifies a place on screen, not a class of view: kind 1 in section 3 is "1#3", so each
    // section has one view per kind.
    return QString::number(int(kind)) + QLatin1Char('#') + QString::number(section);
}

}  // namespace

CollectionView::CollectionView(const QRectF& frame, CollectionViewFlowLayout* layout, View* superview)
    : ScrollView(frame, superview)
{
    setCollectionViewLayout(layout ? layout : new CollectionViewFlowLayout());
}

CollectionView::~CollectionView() = default;

void CollectionView::setCollectionViewLayout(CollectionViewFlowLayout* layout)
{
    if (!layout || layout == m_layout)
        return;
    m_layout = layout;
    layout->setParent(this);
    layout->setCollectionView(this);
    layout->invalidateLayout();
    if (layout->scrollDirection() == CollectionViewFlowLayout::ScrollDirection::Vertical)
        setAlwaysBounceVertical(true);
    setNeedsLayout();
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    m_dataSource = dataSource;
    m_countsValid = false;
    m_layout->invalidateLayout();
}

CollectionViewDelegate* CollectionView::delegate() const
{
    return m_collectionDelegate;
}

void CollectionView::setDelegate(ScrollViewDelegate* delegate)
{
    m_collectionDelegate = dynamic_cast<CollectionViewDelegate*>(delegate);
    ScrollView::setDelegate(delegate);
    m_layout->invalidateLayout();
}

void CollectionView::registerClass(const QString& reuseIdentifier, CellFactory factory)
{
    // Registering an identifier again replaces the factory, but cells already queued under it are
    // still handed out.
    m_factories.insert(reuseIdentifier, std::move(factory));
}

void CollectionView::registerSupplementaryClass(CollectionViewLayoutAttributes::Kind kind,
                                                const QString& reuseIdentifier, SupplementaryFactory factory)
{
    m_supplementaryFactories.insert(kindKey(kind, reuseIdentifier), std::move(factory));
}

CollectionViewCell* CollectionView::dequeueReusableCell(const QString& reuseIdentifier, const IndexPath&)
{
    // The cast holds because enqueue() puts only cells under the "cell/" prefix.
    if (CollectionReusableView* queued = m_reuseQueue.take(QStringLiteral("cell/") + reuseIdentifier))
        return static_cast<CollectionViewCell*>(queued);
    auto it = m_factories.find(reuseIdentifier);
    if (it == m_factories.end() || !*it) {
        qWarning("CollectionView: no cell class registered for identifier \"%s\"", qPrintable(reuseIdentifier));
        return nullptr;
    }
    CollectionViewCell* cell = (*it)();
    if (cell) {
        cell->setReuseIdentifier(reuseIdentifier);
        if (!cell->parent())
            cell->setParent(this);
    }
    return cell;
}

CollectionReusableView* CollectionView::dequeueReusableSupplementaryView(CollectionViewLayoutAttributes::Kind kind,
                                                                         const QString& reuseIdentifier,
                                                                         const IndexPath&)
{
    const QString key = kindKey(kind, reuseIdentifier);
    if (CollectionReusableView* view = m_reuseQueue.take(key))
        return view;
    auto it = m_supplementaryFactories.find(key);
    if (it == m_supplementaryFactories.end() || !*it) {
        qWarning("CollectionView: no view class registered for identifier \"%s\"", qPrintable(reuseIdentifier));
        return nullptr;
    }
    CollectionReusableView* view = (*it)();
    if (view) {
        // The full key is stored as the identifier because enqueue() uses a supplementary view's
        // identifier as its queue key unchanged.
        view->setReuseIdentifier(key);
        if (!view->parent())
            view->setParent(this);
    }
    return view;
}

// Hides the view and leaves it in place for reuse; a view without an identifier, or one the queue
// refuses, is taken out and released.
void CollectionView::enqueue(CollectionReusableView* view, bool isCell)
{
    const QString key = isCell ? QStringLiteral("cell/") + view->reuseIdentifier() : view->reuseIdentifier();
    if (view->reuseIdentifier().isEmpty() || !m_reuseQueue.offer(key, view)) {
        view->removeFromSuperview();
        releaseViewLater(view, this);
        return;
    }
    view->setHidden(true);
    if (!view->parent())
        view->setParent(this);
}

void CollectionView::removeAllVisible()
{
    for (auto it = m_visibleCells.begin(); it != m_visibleCells.end(); ++it) {
        if (m_collectionDelegate)
            m_collectionDelegate->didEndDisplayingCell(this, it.value(), it.key());
        // Otherwise the highlight would show on the next item the cell is used for.
        it.value()->setHighlighted(false);
        enqueue(it.value(), true);
    }
    m_visibleCells.clear();
    for (CollectionReusableView* v : m_visibleSupplementary)
        enqueue(v, false);
    m_visibleSupplementary.clear();
}

// Asks the data source once and serves later calls from m_itemCounts until m_countsValid is
// cleared. Negative answers count as zero: two sections of -1 and 5 items store 0 and 5. Without a
// data source there are no sections.
int CollectionView::numberOfSections() const
{
    if (!m_countsValid) {
        auto* self = const_cast<CollectionView*>(this);
        self->m_itemCounts.clear();
        const int sections = m_dataSource ? std::max(0, m_dataSource->numberOfSectionsInCollectionView(self)) : 0;
        for (int s = 0; s < sections; ++s)
            self->m_itemCounts.append(std::max(0, m_dataSource->numberOfItemsInSection(self, s)));
        self->m_countsValid = true;
    }
    return int(m_itemCounts.size());
}

int CollectionView::numberOfItemsInSection(int section) const
{
    if (section < 0 || section >= numberOfSections())
        return 0;
    return m_itemCounts[section];
}

void CollectionView::ensureLayout()
{
    // A valid layout is left alone, so this can be called before any query without repeating the
    // work.
    if (!m_layout->isValid()) {
        m_layout->prepareLayout();
        setContentSize(m_layout->collectionViewContentSize());
    }
}

void CollectionView::reloadData()
{
    // layoutItems() keeps any cell whose index path is still wanted, so old cells must leave first
    // for the data source to be asked anew.
    removeAllVisible();
    m_selected.clear();
    m_countsValid = false;
    m_layout->invalidateLayout();
    ensureLayout();
    layoutItems();
}

void CollectionView::reloadSections(const QList<int>&)
{
    reloadData();
}

void CollectionView::reloadItems(const QList<IndexPath>& indexPaths)
{
    // Taking just these cells out makes layoutItems() request them again; the other visible cells
    // stay and only get new frames. Selection is kept and applied to the replacements.
    for (const IndexPath& ip : indexPaths) {
        if (CollectionViewCell* cell = m_visibleCells.take(ip))
            enqueue(cell, true);
    }
    m_countsValid = false;
    m_layout->invalidateLayout();
    ensureLayout();
    layoutItems();
}

// Cells are keyed by index path, and an insertion can shift the later items of its section, so the
// whole visible set is rebuilt. The data source must already report the new counts, as they are
// read during this call.
void CollectionView::insertItems(const QList<IndexPath>&)
{
    removeAllVisible();
    m_countsValid = false;
    m_layout->invalidateLayout();
    ensureLayout();
    layoutItems();
}

void CollectionView::deleteItems(const QList<IndexPath>& indexPaths)
{
    // Deleted items must not stay selected under paths that other items may now take.
    for (const IndexPath& ip : indexPaths)
        m_selected.removeAll(ip);
    insertItems({});
}

// Inserts and deletes inside updates each rebuild at once, so the data source must match at every
// such call, and one more rebuild follows for changes made without them. The completion runs
// before this returns and receives true.
void CollectionView::performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion)
{
    if (updates)
        updates();
    removeAllVisible();
    m_countsValid = false;
    m_layout->invalidateLayout();
    ensureLayout();
    layoutItems();
    if (completion)
        completion(true);
}

CollectionViewCell* CollectionView::cellForItemAtIndexPath(const IndexPath& indexPath) const
{
    return m_visibleCells.value(indexPath);
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const
{
    for (auto it = m_visibleCells.constBegin(); it != m_visibleCells.constEnd(); ++it)
        if (it.value() == cell)
            return it.key();
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(const QPointF& point) const
{
    const_cast<CollectionView*>(this)->ensureLayout();
    // A QRectF of zero size intersects nothing, so a tiny one stands for the point; contains()
    // then rules out frames it merely brushes. The search goes through the layout, so the item
    // needs no cell.
    for (const auto& a : m_layout->layoutAttributesForElementsInRect(QRectF(point, QSizeF(0.01, 0.01))))
        if (a.kind == CollectionViewLayoutAttributes::Kind::Cell && a.frame.contains(point))
            return a.indexPath;
    return std::nullopt;
}

QList<CollectionViewCell*> CollectionView::visibleCells() const
{
    return m_visibleCells.values();
}

QList<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    return m_visibleCells.keys();
}

std::optional<CollectionViewLayoutAttributes>
CollectionView::layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const
{
    const_cast<CollectionView*>(this)->ensureLayout();
    return m_layout->layoutAttributesForItemAtIndexPath(indexPath);
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated)
{
    ensureLayout();
    // Items before the target and the target itself take their real sizes first.
    if (m_layout->hasEstimatedItems() && indexPath.isValid() && indexPath.row < numberOfItemsInSection(indexPath.section))
        measureItemsThrough(-HUGE_VAL, indexPath);
    const auto a = layoutAttributesForItemAtIndexPath(indexPath);
    if (!a)
        return;
    const QRectF r = a->frame;
    const QSizeF size = bounds().size();
    const EdgeInsets in = contentInset();
    // The end of the content bounds the offset: what may land in view is asked first.
    if (m_layout->hasEstimatedItems()) {
        const bool vertical = m_layout->scrollDirection() == CollectionViewFlowLayout::ScrollDirection::Vertical;
        const double reach = vertical ? r.bottom() + size.height() + std::abs(in.top) + std::abs(in.bottom)
                                      : r.right() + size.width() + std::abs(in.left) + std::abs(in.right);
        measureItemsThrough(reach);
    }
    QPointF offset = contentOffset();
    switch (position) {
    case ScrollPosition::Top:
        // Top 500 with an inset of 20 gives 480, so the item shows 20 points below the edge.
        offset.setY(r.top() - in.top);
        break;
    case ScrollPosition::CenteredVertically:
        offset.setY(r.center().y() - size.height() / 2);
        break;
    case ScrollPosition::Bottom:
        offset.setY(r.bottom() - size.height() + in.bottom);
        break;
    case ScrollPosition::Left:
        offset.setX(r.left() - in.left);
        break;
    case ScrollPosition::CenteredHorizontally:
        offset.setX(r.center().x() - size.width() / 2);
        break;
    case ScrollPosition::Right:
        offset.setX(r.right() - size.width() + in.right);
        break;
    case ScrollPosition::None:
        scrollRectToVisible(r, animated);
        return;
    }
    // Centering a first item 100 high at position 0 in a view of 600 asks for -250, past the start
    // of the content, so the offset is held within the limits.
    const QPointF min = minimumContentOffset();
    const QPointF max = maximumContentOffset();
    setContentOffset(QPointF(std::clamp(offset.x(), min.x(), max.x()), std::clamp(offset.y(), min.y(), max.y())),
                     animated);
}

// Selects from code, so the delegate is not told. An item without a cell is only recorded, and
// layoutItems() marks its cell when it appears. None means no scrolling here, whereas
// scrollToItemAtIndexPath() passes it on to scrollRectToVisible().
void CollectionView::selectItemAtIndexPath(const IndexPath& indexPath, bool animated, ScrollPosition position)
{
    if (!m_allowsMultipleSelection)
        for (const IndexPath& old : QList<IndexPath>(m_selected))
            deselectItemAtIndexPath(old, animated);
    if (!m_selected.contains(indexPath))
        m_selected.append(indexPath);
    if (CollectionViewCell* cell = m_visibleCells.value(indexPath))
        cell->setSelected(true);
    if (position != ScrollPosition::None)
        scrollToItemAtIndexPath(indexPath, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& indexPath, bool)
{
    m_selected.removeAll(indexPath);
    if (CollectionViewCell* cell = m_visibleCells.value(indexPath))
        cell->setSelected(false);
}

void CollectionView::setBackgroundView(View* view)
{
    if (!swapSlotSubview(this, m_backgroundView, view))
        return;
    // At index 0 it lies behind the cells, which layoutItems() inserts from index 1 while it is
    // there.
    if (view)
        insertSubview(view, 0);
    setNeedsLayout();
}

void CollectionView::measureItemsThrough(double along, const IndexPath& through)
{
    // Measuring may leave the layout invalid, so each try prepares it first; three tries bound the
    // work when sizes keep changing.
    for (int tries = 0; tries < 3 && m_layout->hasEstimatedItems(); ++tries) {
        ensureLayout();
        if (m_layout->measureItemsThrough(along, through))
            break;
    }
    ensureLayout();
    // ensureLayout() sets the content size only when it prepares, so a size changed by measuring
    // is passed on here.
    if (m_layout->collectionViewContentSize() != contentSize())
        setContentSize(m_layout->collectionViewContentSize());
}

void CollectionView::layoutItems()
{
    // Setting the content size or a delegate call can change the offset and come back here through
    // contentOffsetChanged().
    if (m_inLayout)
        return;
    m_inLayout = true;
    ensureLayout();
    if (m_dataSource && m_layout->hasEstimatedItems() && !bounds().isEmpty()) {
        const bool vertical = m_layout->scrollDirection() == CollectionViewFlowLayout::ScrollDirection::Vertical;
        measureItemsThrough(vertical ? contentOffset().y() + bounds().height()
                                     : contentOffset().x() + bounds().width());
    }
    // Read after measuring, which can change the content size and with it the offset.
    const QRectF visible(contentOffset(), bounds().size());
    // Following the offset keeps the background still while the content scrolls.
    if (m_backgroundView)
        m_backgroundView->setFrame(visible);
    // Without a data source the list is empty, so everything on display is retired and the loop
    // below never asks it.
    const auto attributes = m_dataSource ? m_layout->layoutAttributesForElementsInRect(visible)
                                         : QList<CollectionViewLayoutAttributes>();
    QSet<IndexPath> wantedCells;
    QStringList wantedSlots;
    for (const auto& a : attributes) {
        if (a.kind == CollectionViewLayoutAttributes::Kind::Cell)
            wantedCells.insert(a.indexPath);
        else
            wantedSlots.append(slotKey(a.kind, a.indexPath.section));
    }
    // Leaving cells are queued before new ones are requested, so a row scrolling out can supply
    // the row scrolling in during the same pass. The keys are copied because take() edits the map.
    for (const IndexPath& ip : QList<IndexPath>(m_visibleCells.keys())) {
        if (wantedCells.contains(ip))
            continue;
        CollectionViewCell* cell = m_visibleCells.take(ip);
        if (m_collectionDelegate)
            m_collectionDelegate->didEndDisplayingCell(this, cell, ip);
        cell->setHighlighted(false);
        enqueue(cell, true);
    }
    for (const QString& key : QStringList(m_visibleSupplementary.keys())) {
        if (!wantedSlots.contains(key))
            enqueue(m_visibleSupplementary.take(key), false);
    }
    // New cells go just above the background, below the headers and footers that addSubview() puts
    // on top.
    const int base = m_backgroundView && m_backgroundView->superview() == this ? 1 : 0;
    for (const auto& a : attributes) {
        if (a.kind == CollectionViewLayoutAttributes::Kind::Cell) {
            CollectionViewCell* cell = m_visibleCells.value(a.indexPath);
            if (!cell) {
                cell = m_dataSource->cellForItemAtIndexPath(this, a.indexPath);
                if (!cell)
                    continue;
                if (!cell->parent())
                    cell->setParent(this);
                // A data source may return a queued cell it did not dequeue; left in the queue it
                // could be handed out for a second item.
                m_reuseQueue.forget(cell);
                m_visibleCells.insert(a.indexPath, cell);
                insertSubview(cell, base);
                // Reused cells were hidden by enqueue(), and they may still carry the selected
                // look of their last item, so both are set afresh. Laying out before the delegate
                // call hands it a cell with its subviews in place.
                cell->setHidden(false);
                cell->setFrame(a.frame);
                cell->setSelected(m_selected.contains(a.indexPath));
                cell->layoutIfNeeded();
                if (m_collectionDelegate)
                    m_collectionDelegate->willDisplayCell(this, cell, a.indexPath);
            } else {
                cell->setFrame(a.frame);
            }
        } else {
            const QString key = slotKey(a.kind, a.indexPath.section);
            CollectionReusableView* view = m_visibleSupplementary.value(key);
            if (!view) {
                view = m_dataSource->viewForSupplementaryElement(this, a.kind, a.indexPath);
                if (!view)
                    continue;
                if (!view->parent())
                    view->setParent(this);
                m_reuseQueue.forget(view);
                m_visibleSupplementary.insert(key, view);
                addSubview(view);
                view->setHidden(false);
            }
            view->setFrame(a.frame);
        }
    }
    m_reuseQueue.trim(ReuseQueue<CollectionReusableView>::kSparePerKey, [this](CollectionReusableView* view) {
        view->removeFromSuperview();
        releaseViewLater(view, this);
    });
    m_inLayout = false;
}

void CollectionView::layoutSubviews()
{
    ScrollView::layoutSubviews();
    if (m_layout->isValid() && m_layout->collectionViewContentSize() != contentSize())
        setContentSize(m_layout->collectionViewContentSize());
    layoutItems();
}

void CollectionView::contentOffsetChanged()
{
    // Scrolling does not prepare an invalid layout; that is left to the next layout pass or query.
    if (m_layout && m_layout->isValid())
        layoutItems();
}

void CollectionView::touchesBegan(const Touch& touch)
{
    // m_touchItem stays empty on each early return, which makes the end and cancel handlers do
    // nothing.
    m_touchItem.reset();
    if (!m_allowsSelection)
        return;
    const auto ip = indexPathForItemAtPoint(touch.locationInView(this));
    if (!ip)
        return;
    if (m_collectionDelegate && !m_collectionDelegate->shouldHighlightItemAtIndexPath(this, *ip))
        return;
    m_touchItem = ip;
    if (CollectionViewCell* cell = m_visibleCells.value(*ip))
        cell->setHighlighted(true);
}

void CollectionView::touchesEnded(const Touch& touch)
{
    if (!m_touchItem)
        return;
    const IndexPath ip = *m_touchItem;
    // Cleared before the delegate runs, so a call back into this view finds no touch item.
    m_touchItem.reset();
    if (CollectionViewCell* cell = m_visibleCells.value(ip))
        cell->setHighlighted(false);
    const auto now = indexPathForItemAtPoint(touch.locationInView(this));
    if (!now || !(*now == ip))
        return;
    if (m_collectionDelegate && !m_collectionDelegate->shouldSelectItemAtIndexPath(this, ip))
        return;
    // The delegate may delete this view while others are being deselected.
    QPointer<CollectionView> self(this);
    if (m_allowsMultipleSelection && m_selected.contains(ip)) {
        deselectItemAtIndexPath(ip, false);
        if (m_collectionDelegate)
            m_collectionDelegate->didDeselectItemAtIndexPath(this, ip);
        return;
    }
    if (!m_allowsMultipleSelection) {
        // The other items are deselected and reported before the new one is selected; tapping the
        // selected item again keeps it and still reports didSelectItemAtIndexPath().
        for (const IndexPath& old : QList<IndexPath>(m_selected)) {
            if (old == ip)
                continue;
            deselectItemAtIndexPath(old, false);
            if (m_collectionDelegate)
                m_collectionDelegate->didDeselectItemAtIndexPath(this, old);
            if (!self)
                return;
        }
    }
    if (!m_selected.contains(ip))
        m_selected.append(ip);
    if (CollectionViewCell* cell = m_visibleCells.value(ip))
        cell->setSelected(true);
    if (m_collectionDelegate)
        m_collectionDelegate->didSelectItemAtIndexPath(this, ip);
}

// Selection and delegate are left alone; just the highlight goes.
void CollectionView::touchesCancelled(const Touch&)
{
    if (!m_touchItem)
        return;
    if (CollectionViewCell* cell = m_visibleCells.value(*m_touchItem))
        cell->setHighlighted(false);
    m_touchItem.reset();
}

}  // namespace platform

#include "moc_CollectionView.cpp"
