/*
 * Makes three page views in a scroll view act as an endless pager. The scroll view reports to the
 * pager, and when the offset reaches either end, scrollViewDidScroll turns m_currentPage by one
 * and refreshScrollView shifts the views, has the delegate refill the one that wrapped round and
 * puts the offset back on the middle. m_canFresh closes refreshScrollView during scrolling and is
 * opened for a page turn and when deceleration ends. A delegate call may destroy the pager or drop
 * the delegate, so refreshScrollView checks both again after filling a view.
 */
#include "ui/KPCycleView.h"

#include "ui/KPPageControl.h"

#include "platform/ui/lists/ScrollView.h"

int KPCycleViewDelegate::numberOfCycleView()
{
    return 0;
}

// An override that also called this body would clear the flag and be taken for a delegate that
// fills nothing.
void KPCycleViewDelegate::updateCycleView(platform::View*, int)
{
    m_updateAnswered = false;
}

void KPCycleViewDelegate::didScrollEndedAthIndex(int, KPCycleView*) {}

// The refresh comes last because it places the page views and sizes the dots, so both must exist
// by then.
KPCycleView::KPCycleView(const QRectF& frame, KPCycleViewDelegate* delegate, platform::View* superview)
    : platform::View(frame, superview)
{
    m_canFresh = true;
    m_delegate.reset(delegate);
    m_currentPage = 1;

    // The pager fills its own bounds wherever it stands in its superview.
    m_cycleScrollView = new platform::ScrollView(QRectF(0, 0, frame.width(), frame.height()));
    m_cycleScrollView->setScrollsToTop(false);
    m_cycleScrollView->setBackgroundColor(QColor::fromRgbF(0.13f, 0.13f, 0.16f, 1.0f));
    m_cycleScrollView->setDelegate(this);
    m_cycleScrollView->setPagingEnabled(true);
    m_cycleScrollView->setShowsHorizontalScrollIndicator(false);
    m_cycleScrollView->setShowsVerticalScrollIndicator(false);
    addSubview(m_cycleScrollView);

    m_displayWidth = float(m_cycleScrollView->frame().width());
    const double width = m_cycleScrollView->frame().width();
    const double height = m_cycleScrollView->frame().height();
    for (int k = 0; k < 3; ++k) {
        // Read again for each page, since making the one before may have dropped the delegate.
        KPCycleViewDelegate* source = m_delegate.get();
        if (!source)
            break;
        if (platform::View* page = source->cycleViewOfInitializationWithFrame(QRectF(k * width, 0, width, height)))
            m_cycleScrollView->addSubview(page);
    }

    m_pageControl = KPPageControl::carouselDots();
    addSubview(m_pageControl);

    refreshScrollView(RefreshReset);
}

KPCycleView::~KPCycleView()
{
    // The scroll view has this object as its delegate; detaching it first keeps its callbacks from
    // reaching a pager whose destruction has begun.
    m_cycleScrollView->setDelegate(nullptr);
}

// Asked afresh each time, so a changed count takes effect at the next use; a delegate that is gone
// counts as no pages.
int KPCycleView::pageCount() const
{
    KPCycleViewDelegate* delegate = m_delegate.get();
    return delegate ? delegate->numberOfCycleView() : 0;
}

qint32 KPCycleView::validPageValue(int value) const
{
    const int count = pageCount();
    if (count <= 0)
        return -1;
    // With 5 pages, 0 becomes 5, 6 becomes 1 and 3 stays 3; with a single page both neighbours are
    // page 1 itself.
    const int page = value == 0 ? count : value;
    return page == count + 1 ? 1 : page;
}

std::optional<QList<int>> KPCycleView::getDisplayIndexsWithCurpage(qint32 page)
{
    const qint32 previous = validPageValue(page - 1);
    const qint32 next = validPageValue(page + 1);
    if (previous == -1 || next == -1)
        return std::nullopt;
    // With 5 pages, page 1 gives 4, 0, 1 and page 5 gives 3, 4, 0. When nothing is returned, the
    // stored array keeps its former indices.
    m_currentIndexArray.clear();
    m_currentIndexArray << previous - 1 << page - 1 << next - 1;
    return m_currentIndexArray;
}

void KPCycleView::refreshScrollView(unsigned type)
{
    if (!m_canFresh)
        return;
    const int count = pageCount();
    const double width = m_cycleScrollView->frame().width();
    const double height = m_cycleScrollView->frame().height();
    if (type == RefreshReset) {
        m_cycleScrollView->setContentSize(QSizeF(count > 1 ? 3 * width : width, height));
        m_pageControl->setNumberOfPages(count);
        const QSizeF bar = m_pageControl->frame().size();
        m_pageControl->setFrame(QRectF(12, bounds().height() - bar.height() - 9, bar.width(), bar.height()));
    }
    // The count may have shrunk since the last refresh: from page 5 of what are now 3, the pager
    // starts again at page 1.
    if (m_currentPage > count)
        m_currentPage = 1;
    const std::optional<QList<int>> indices = getDisplayIndexsWithCurpage(m_currentPage);
    if (!indices)
        return;

    const QPointer<KPCycleView> self(this);
    // Every subview of the scroll view is taken for a page, so anything else added to it would be
    // moved about as one.
    const QList<platform::View*> pages = m_cycleScrollView->subviews();
    const double middle = m_displayWidth;
    // Places are told apart by whole-number left edges: at a width of 320 they are 0, 320 and 640.
    const int middleEdge = int(m_displayWidth);
    const double last = m_displayWidth * double(pages.size() - 1);
    // Where each view goes and which index refills it, decided from where they stand now.
    struct Move {
        QPointer<platform::View> page;
        std::optional<int> index;
        double left = 0;
    };
    QList<Move> moves;
    for (int k = 0; k < pages.size(); ++k) {
        platform::View* page = pages.at(k);
        const int edge = int(page->frame().x());
        Move move{page, std::nullopt, 0};
        switch (type) {
        case RefreshReset:
            move.left = k * middle;
            if (k < indices->size())
                move.index = indices->at(k);
            break;
        // At width 320 the view at 0 goes to 640 and takes the new right index, while those at 320
        // and 640 step left to 0 and 320 and keep their contents.
        case RefreshMovedForward:
            if (edge < middleEdge) {
                move.index = indices->last();
                move.left = last;
            } else {
                move.left = edge > middleEdge ? middle : 0;
            }
            break;
        // The mirror image: the view at 640 goes to 0 with the new left index, and those at 0 and
        // 320 step right.
        case RefreshMovedBack:
            if (edge > middleEdge) {
                move.index = indices->first();
                move.left = 0;
            } else {
                move.left = edge == middleEdge ? last : middle;
            }
            break;
        default:
            break;
        }
        moves.append(move);
    }
    // A delegate that fills nothing leaves the views where they are: the default body
    // of updateCycleView tells, so no second method has to say it.
    bool fills = true;
    for (const Move& move : moves) {
        KPCycleViewDelegate* delegate = m_delegate.get();
        if (!delegate) {
            fills = false;
            break;
        }
        if (!move.index || !move.page)
            continue;
        // Raised before the call, so finding it cleared afterwards means the default body ran.
        delegate->m_updateAnswered = true;
        delegate->updateCycleView(move.page, *move.index);
        if (!self)
            return;
        // The delegate is compared before its flag is read, because the call may have replaced or
        // destroyed it.
        if (m_delegate.get() == delegate && !delegate->m_updateAnswered) {
            fills = false;
            break;
        }
    }
    if (!m_delegate.get())
        fills = false;
    for (const Move& move : moves) {
        if (!fills || !move.page)
            break;
        if (type == RefreshReset)
            move.page->setHidden(false);
        move.page->setFrame(QRectF(move.left, 0, width, height));
        if (int(move.left) == middleEdge)
            m_currentView = move.page.data();
    }
    recentre();
}

// After a forward turn at width 320 the view that stood at 640 stands at 320, so taking the offset
// from 640 back to 320 shows the same view and the jump goes unseen.
void KPCycleView::recentre()
{
    const QPointF centre(m_cycleScrollView->frame().width(), 0);
    // Mid-drag the finger carries on from the recentred offset, as it does on the phone.
    if (m_cycleScrollView->isDragging())
        m_cycleScrollView->dragTo(centre);
    else
        m_cycleScrollView->setContentOffset(centre, false);
}

// Dots count from 0: with 5 pages, page 3 lights dot 2, page 0 dot 4 and page 6 dot 0.
void KPCycleView::setPageControlCurrentPage(qint32 page)
{
    const int count = pageCount();
    int dot = page - 1;
    if (page == 0)
        dot = count - 1;
    else if (page == count + 1)
        dot = 0;
    m_pageControl->setCurrentPage(dot);
}

// Searches by position and not through m_currentView, which changes only when refreshScrollView
// places the views.
platform::View* KPCycleView::scrollViewWithcurrentView() const
{
    for (platform::View* page : m_cycleScrollView->subviews())
        if (int(page->frame().x()) == int(m_displayWidth))
            return page;
    return nullptr;
}

void KPCycleView::scrollViewDidScroll(platform::ScrollView* scrollView)
{
    m_canFresh = false;
    // Read once, so the recentring after a forward turn cannot alter the check for a back turn
    // below.
    const int x = int(scrollView->contentOffset().x());
    const double width = scrollView->frame().width();
    const QPointer<KPCycleView> self(this);
    if (x >= 2 * width) {
        const qint32 next = validPageValue(m_currentPage + 1);
        if (next != -1) {
            // The gate and the page number must be set before the refresh, which returns at once
            // when closed and takes its indices from m_currentPage.
            m_canFresh = true;
            m_currentPage = next;
            refreshScrollView(RefreshMovedForward);
            if (!self)
                return;
            setPageControlCurrentPage(next);
        }
    }
    // The offset was cut to a whole number, so 0.9 already counts as the left end.
    if (x <= 0) {
        const qint32 previous = validPageValue(m_currentPage - 1);
        if (previous != -1) {
            m_canFresh = true;
            m_currentPage = previous;
            refreshScrollView(RefreshMovedBack);
            if (!self)
                return;
            setPageControlCurrentPage(previous);
        }
    }
}

void KPCycleView::scrollViewWillBeginDragging(platform::ScrollView*)
{
    // Kept so the end of the drag can tell whether the page changed; dragging away and back
    // reports nothing.
    m_slidePage = m_currentPage;
}

void KPCycleView::scrollViewDidEndDecelerating(platform::ScrollView* scrollView)
{
    m_canFresh = true;
    const QPointer<KPCycleView> self(this);
    scrollView->setContentOffset(QPointF(scrollView->frame().width(), 0), false);
    if (!self || m_slidePage == m_currentPage)
        return;
    // Told once per drag, however many times the deceleration is reported to end.
    m_slidePage = m_currentPage;
    if (KPCycleViewDelegate* delegate = m_delegate.get())
        delegate->didScrollEndedAthIndex(m_currentPage, this);
}

#include "moc_KPCycleView.cpp"
