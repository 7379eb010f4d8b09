/*
 * Holds a list of variants and serves it to itself as one section of cells. setCollectionArray
 * stores a new list and starts the reload; each cell then passes through dequeueCell, which hands
 * it the controller, before cellForItemAtIndexPath gives it its item. Set the controller before
 * the cells are made, since a later change isn't passed on to cells already handed out.
 */
#include "common/KPRecommendCollectionView.h"

#include "common/KPClassRegistry.h"
#include "common/KPCollectionViewCell.h"
#include "common/KPStripController.h"
#include "service/KPVariantList.h"

#include <QtDebug>

KPRecommendCollectionView::KPRecommendCollectionView(const QRectF& frame, platform::CollectionViewFlowLayout* layout,
                                                     const QString& className, const QString& identifier,
                                                     platform::View* superview)
    : platform::CollectionView(frame, layout, superview)
    , m_identifier(identifier)
{
    setUp();
    setShowsHorizontalScrollIndicator(false);
    setDataSource(this);
    setDelegate(this);
    // An unknown class name only logs a warning, and the identifier stays unregistered.
    if (KPClassRegistry::CollectionCellFactory factory = KPClassRegistry::collectionCell(className))
        registerClass(identifier, std::move(factory));
    else
        qWarning("KPRecommendCollectionView: no cell class named %s", qPrintable(className));
}

KPRecommendCollectionView::KPRecommendCollectionView(const QRectF& frame, platform::View* superview)
    : platform::CollectionView(frame, nullptr, superview)
{
    // Data source, delegate, layout and cell class are all left unset, so a subclass or the owner
    // has to supply them.
    setUp();
}

void KPRecommendCollectionView::setUp()
{
    setBackgroundColor(QColor());
    setScrollsToTop(false);
}

KPStripController* KPRecommendCollectionView::recommendController() const
{
    // Null once the controller has been destroyed, because the guarded pointer doesn't own it.
    return m_recommendController;
}

void KPRecommendCollectionView::setRecommendController(KPStripController* controller)
{
    m_recommendController = controller;
}

void KPRecommendCollectionView::setCollectionArray(const QVariantList& items)
{
    // Leaving early keeps the user's scroll position, which the reload path below resets.
    if (KPVariantList::isSameList(items, m_itemsArray))
        return;
    m_itemsArray = items;
    reloadData();
    scrollToStart();
}

void KPRecommendCollectionView::scrollToStart()
{
    // The start is the negative left inset: with an inset of 10 the strip rests at x = -10. The
    // vertical offset is kept.
    const QPointF start(-contentInset().left, contentOffset().y());
    if (contentOffset() != start)
        setContentOffset(start, false);
}

void KPRecommendCollectionView::setContentInset(const platform::EdgeInsets& inset)
{
    // Must be worked out before the inset changes, because the start moves with it. Going from
    // inset 0 to 10, a strip resting at 0 is at its start now but would no longer match -10
    // afterwards.
    const bool atStart = !isDragging() && !isDecelerating() && contentOffset().x() == -contentInset().left;
    platform::CollectionView::setContentInset(inset);
    if (atStart)
        scrollToStart();
}

int KPRecommendCollectionView::numberOfSectionsInCollectionView(platform::CollectionView*)
{
    return 1;
}

int KPRecommendCollectionView::numberOfItemsInSection(platform::CollectionView*, int)
{
    return int(m_itemsArray.size());
}

platform::CollectionViewCell* KPRecommendCollectionView::dequeueCell(const platform::IndexPath& indexPath)
{
    platform::CollectionViewCell* cell = dequeueReusableCell(m_identifier, indexPath);
    // A null cell or one of another class fails the cast and is returned without the controller.
    if (auto* stripCell = qobject_cast<KPCollectionViewCell*>(cell))
        stripCell->setRecommendController(m_recommendController);
    return cell;
}

platform::CollectionViewCell* KPRecommendCollectionView::cellForItemAtIndexPath(platform::CollectionView*,
                                                                                const platform::IndexPath& indexPath)
{
    platform::CollectionViewCell* cell = dequeueCell(indexPath);
    // An index past the end of the list gives an unfilled cell instead of an out-of-range read.
    if (auto* stripCell = qobject_cast<KPCollectionViewCell*>(cell); stripCell && indexPath.item() < m_itemsArray.size())
        stripCell->updateData(m_itemsArray.at(indexPath.item()));
    return cell;
}

#include "moc_KPRecommendCollectionView.cpp"
