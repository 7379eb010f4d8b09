/*
 * Shows photos side by side in a paging scroll view, with page views for the photos in sight and
 * loaded pictures for the current one and its neighbours. Scrolling leads to tilePages(), which
 * makes or reuses pages, and to didStartViewingPageAtIndex(), which drops far photos and starts
 * loads. Ended loads return as notifications that fill the page and then start the neighbours.
 * These steps share the current index, the page lists and the photo slots. The slots exist once
 * reloadData() has run, which viewDidLoad() does after making the scroll view and toolbar.
 */
#include "album/photos/YqPhotoBrowser.h"

#include "album/photos/YqZoomingScrollView.h"

#include "platform/analytics/Analytics.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/photos/PhotoAlbum.h"
#include "platform/ui/Application.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/StatusBarAppearance.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/gestures/LongPressGestureRecognizer.h"
#include "platform/ui/gestures/SwipeGestureRecognizer.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"

#include <QBuffer>

#include <cmath>

namespace {

constexpr double kStatusBarHeight = 20;
constexpr double kControlsSlide = 20;  // points the bars slide while they fade (system 7 on)

double systemVersion()
{
    return platform::DeviceProfile::current().systemVersionNumber();
}

// Grows a rectangle outwards to whole points, so edges stay sharp and nothing is cut off. A left
// edge of 10.4 and a right edge of 30.6 become 10 and 31, a width of 21.
QRectF integral(const QRectF& rect)
{
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

QString ellipsis(const QString& text)
{
    return text + QStringLiteral("…");
}

}  // namespace

// --- Delegate defaults: what happens when the delegate does not answer ---

std::optional<std::shared_ptr<YqPhoto>> YqPhotoBrowserDelegate::photoBrowser_thumbPhotoAtIndex(YqPhotoBrowser*,
                                                                                              quint64)
{
    return std::nullopt;
}
// No answer and an answered null differ here: after no answer captionViewForPhotoAtIndex() builds
// a bar from the photo's caption, while an answered null means the page has no bar.
std::optional<YqCaptionView*> YqPhotoBrowserDelegate::photoBrowser_captionViewForPhotoAtIndex(YqPhotoBrowser*,
                                                                                             quint64)
{
    return std::nullopt;
}
// Without an answer updateNavigation() falls back to a count such as 3/12.
std::optional<QString> YqPhotoBrowserDelegate::photoBrowser_titleForPhotoAtIndex(YqPhotoBrowser*, quint64)
{
    return std::nullopt;
}
void YqPhotoBrowserDelegate::photoBrowser_didDisplayPhotoAtIndex(YqPhotoBrowser*, quint64) {}
// The result says whether the delegate dealt with the press itself; false makes the browser open
// its own sheet.
bool YqPhotoBrowserDelegate::photoBrowser_actionButtonPressedForPhotoAtIndex(YqPhotoBrowser*, quint64)
{
    return false;
}
std::optional<bool> YqPhotoBrowserDelegate::photoBrowser_isPhotoSelectedAtIndex(YqPhotoBrowser*, quint64)
{
    return std::nullopt;
}
void YqPhotoBrowserDelegate::photoBrowser_photoAtIndex_selectedChanged(YqPhotoBrowser*, quint64, bool) {}
// False leaves the closing to the browser, which then dismisses itself in doneButtonPressed().
bool YqPhotoBrowserDelegate::photoBrowserDidFinishModalPresentation(YqPhotoBrowser*)
{
    return false;
}

// --- Creation ---

YqPhotoBrowser::YqPhotoBrowser(YqPhotoBrowserDelegate* delegate, QObject* parent) : ViewController(parent)
{
    commonInit();
    setDelegate(delegate);
}

YqPhotoBrowser::YqPhotoBrowser(const QList<std::shared_ptr<YqPhoto>>& photos, QObject* parent)
    : ViewController(parent), m_depreciatedPhotoData(photos)
{
    commonInit();
}

// Shared by both constructors. It must not ask for photos, since the delegate is set after it has
// run.
void YqPhotoBrowser::commonInit()
{
    m_isVCBasedStatusBarAppearance = true;
    if (systemVersion() < 7)
        m_wantsFullScreenLayout = true;
    setHidesBottomBarWhenPushed(true);
    platform::NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(YqPhoto::kLoadingDidEndNotification), this,
        [this](const QVariantMap&, QObject* sender) { handleYqPhotoLoadingDidEndNotification(sender); });
}

// Whatever could call back into the browser is cut first: the observer, the delayed calls, the
// hiding timer and the scroll view's delegate. Spare pages were taken out of the scroll view when
// they were recycled, so no parent view deletes them and it has to happen here.
YqPhotoBrowser::~YqPhotoBrowser()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    cancelPreviousPerformRequests();
    cancelControlHiding();
    if (m_pagingScrollView)
        m_pagingScrollView->setDelegate(nullptr);
    // Only this browser's photos leave memory; other screens keep their pictures.
    releaseAllUnderlyingPhotos(false);
    qDeleteAll(m_recycledPages);
    m_recycledPages.clear();
}

// Returns null once a delegate that is a QObject has been destroyed, and callers then behave as if
// there were none. A delegate of another kind cannot be watched and must be cleared before it
// dies.
YqPhotoBrowserDelegate* YqPhotoBrowser::delegate() const
{
    if (m_delegateTracked && m_delegateObject.isNull())
        return nullptr;
    return m_delegate;
}

void YqPhotoBrowser::setDelegate(YqPhotoBrowserDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    m_delegateTracked = !m_delegateObject.isNull();
}

// --- Photos ---

quint64 YqPhotoBrowser::numberOfPhotos()
{
    // kNoIndex marks a count not asked for yet. The answer is kept until reloadData() resets it,
    // so a change in the delegate's data has no effect before that call.
    if (m_photoCount == kNoIndex) {
        if (YqPhotoBrowserDelegate* d = delegate())
            m_photoCount = d->numberOfPhotosInPhotoBrowser(this);
        else
            m_photoCount = quint64(m_depreciatedPhotoData.size());
        // A delegate answering with the marker itself is taken to have no photos; otherwise the
        // next call would ask again.
        if (m_photoCount == kNoIndex)
            m_photoCount = 0;
    }
    return m_photoCount;
}

// Fills the slot at the index on first use, from the delegate if there is one and from the
// constructor's list if not. A null answer is not kept, so the next call asks again. Before
// reloadData() has sized the slots, each index is out of range and gives null, even if
// numberOfPhotos() is already above zero.
std::shared_ptr<YqPhoto> YqPhotoBrowser::photoAtIndex(quint64 index)
{
    if (index >= quint64(m_photos.size()))
        return nullptr;
    if (!m_photos.at(qsizetype(index))) {
        std::shared_ptr<YqPhoto> photo;
        if (YqPhotoBrowserDelegate* d = delegate())
            photo = d->photoBrowser_photoAtIndex(this, index);
        else if (index < quint64(m_depreciatedPhotoData.size()))
            photo = m_depreciatedPhotoData.at(qsizetype(index));
        if (photo)
            m_photos[qsizetype(index)] = photo;
    }
    return m_photos.at(qsizetype(index));
}

// Works like photoAtIndex() but has no list to fall back on: without a delegate, or without an
// answer from it, the result is null.
std::shared_ptr<YqPhoto> YqPhotoBrowser::thumbPhotoAtIndex(quint64 index)
{
    if (index >= quint64(m_thumbPhotos.size()))
        return nullptr;
    if (!m_thumbPhotos.at(qsizetype(index))) {
        if (YqPhotoBrowserDelegate* d = delegate()) {
            const auto photo = d->photoBrowser_thumbPhotoAtIndex(this, index);
            if (photo && *photo)
                m_thumbPhotos[qsizetype(index)] = *photo;
        }
    }
    return m_thumbPhotos.at(qsizetype(index));
}

// The bar is returned without being placed: tilePages() gives it a frame and adds it to the scroll
// view. A photo with an empty caption gets none unless the delegate supplies one.
YqCaptionView* YqPhotoBrowser::captionViewForPhotoAtIndex(quint64 index)
{
    YqCaptionView* captionView = nullptr;
    std::optional<YqCaptionView*> answer;
    if (YqPhotoBrowserDelegate* d = delegate())
        answer = d->photoBrowser_captionViewForPhotoAtIndex(this, index);
    if (answer) {
        captionView = *answer;
    } else if (const std::shared_ptr<YqPhoto> photo = photoAtIndex(index); photo && !photo->caption().isEmpty()) {
        captionView = new YqCaptionView(photo);
    }
    // A bar made while the controls are hidden must start invisible, or it would show up alone on
    // the next page.
    if (captionView)
        captionView->setAlpha(areControlsHidden() ? 0 : 1);
    return captionView;
}

// Returns the picture if it is loaded. Otherwise it starts the load and returns a null image; the
// picture then comes through the photo's notification.
QImage YqPhotoBrowser::imageForPhoto(const std::shared_ptr<YqPhoto>& photo)
{
    if (!photo)
        return QImage();
    const QImage image = photo->underlyingImage();
    if (!image.isNull())
        return image;
    photo->loadUnderlyingImageAndNotify();
    return QImage();
}

// Unloads pictures but keeps the photos in their slots, so they can load again without asking the
// delegate. Thumbnails are unloaded whether or not the current photo is kept.
void YqPhotoBrowser::releaseAllUnderlyingPhotos(bool keepCurrent)
{
    const std::shared_ptr<YqPhoto> current =
        keepCurrent && m_currentPageIndex < quint64(m_photos.size()) ? m_photos.at(qsizetype(m_currentPageIndex))
                                                                     : nullptr;
    for (const std::shared_ptr<YqPhoto>& photo : std::as_const(m_photos))
        if (photo && photo != current)
            photo->unloadUnderlyingImage();
    for (const std::shared_ptr<YqPhoto>& photo : std::as_const(m_thumbPhotos))
        if (photo)
            photo->unloadUnderlyingImage();
}

// Asks for the count again and rebuilds the slots and pages. The current page survives where it
// can: with page index 9 and a new count of 5 it becomes 4, and with no photos it becomes 0.
void YqPhotoBrowser::reloadData()
{
    m_photoCount = kNoIndex;
    const quint64 count = numberOfPhotos();
    // This needs the old slots and the old index to find the current photo, so it runs before both
    // are replaced.
    releaseAllUnderlyingPhotos(true);
    m_photos = QList<std::shared_ptr<YqPhoto>>(qsizetype(count));
    m_thumbPhotos = QList<std::shared_ptr<YqPhoto>>(qsizetype(count));
    if (count > 0)
        m_currentPageIndex = std::min(m_currentPageIndex, count - 1);
    else
        m_currentPageIndex = 0;
    if (isViewLoaded() && m_pagingScrollView) {
        // The list is taken before the loop, which removes the views from the very parent it
        // describes.
        const QList<platform::View*> subviews = m_pagingScrollView->subviews();
        m_visiblePages.clear();
        for (platform::View* subview : subviews) {
            subview->removeFromSuperview();
            // Deletion waits for the event loop because a reload may have been started from a
            // handler of one of these views.
            subview->deleteLater();
        }
        // Spare pages have no parent view, so the loop above did not meet them.
        qDeleteAll(m_recycledPages);
        m_recycledPages.clear();
        performLayout();
        // performLayout() fills the toolbar and makes the pages; the layout pass asked for here
        // then sets the frames and starts the current photo's load.
        view()->setNeedsLayout();
    }
}

// An index past the end becomes the last one, and with no photos it becomes 0. Before the view is
// loaded the index is just remembered, and performLayout() scrolls to it later.
void YqPhotoBrowser::setCurrentPhotoIndex(quint64 index)
{
    const quint64 count = numberOfPhotos();
    if (count == 0)
        index = 0;
    else if (index >= count)
        index = count - 1;
    m_currentPageIndex = index;
    if (isViewLoaded()) {
        jumpToPageAtIndex(index, false);
        // While the browser is not active scrollViewDidScroll() returns at once, so the jump alone
        // would not make the pages.
        if (!m_viewIsActive)
            tilePages();
    }
}

// On the last page the index equals the count, and jumpToPageAtIndex() then does not scroll.
void YqPhotoBrowser::showNextPhotoAnimated(bool animated)
{
    jumpToPageAtIndex(m_currentPageIndex + 1, animated);
}

void YqPhotoBrowser::showPreviousPhotoAnimated(bool animated)
{
    // On the first page subtracting one would wrap round; kNoIndex states plainly that there is no
    // such page.
    jumpToPageAtIndex(m_currentPageIndex == 0 ? kNoIndex : m_currentPageIndex - 1, animated);
}

// Scrolls to a page if it exists. The hiding of the controls is put off in either case, so
// pressing an arrow at the end of the album also counts as activity.
void YqPhotoBrowser::jumpToPageAtIndex(quint64 index, bool animated)
{
    if (index < numberOfPhotos() && m_pagingScrollView) {
        const QRectF page = frameForPageAtIndex(index);
        // A page starts one padding inside its slot, so taking the padding off gives the slot's
        // own left edge, the same value contentOffsetForPageAtIndex() computes.
        m_pagingScrollView->setContentOffset(QPointF(page.left() - kPadding, 0), animated);
        updateNavigation();
    }
    hideControlsAfterDelay();
}

bool YqPhotoBrowser::photoIsSelectedAtIndex(quint64 index)
{
    if (!m_displaySelectionButtons)
        return false;
    YqPhotoBrowserDelegate* d = delegate();
    const std::optional<bool> selected = d ? d->photoBrowser_isPhotoSelectedAtIndex(this, index) : std::nullopt;
    // A missing delegate and one that does not answer both count as not selected.
    return selected.value_or(false);
}

// The browser stores no selection of its own: it passes the change on and asks again when a page
// is made.
void YqPhotoBrowser::setPhotoSelected(bool selected, quint64 index)
{
    if (!m_displaySelectionButtons)
        return;
    if (YqPhotoBrowserDelegate* d = delegate())
        d->photoBrowser_photoAtIndex_selectedChanged(this, index, selected);
}

// --- Pages ---

YqZoomingScrollView* YqPhotoBrowser::pageDisplayedAtIndex(quint64 index) const
{
    for (YqZoomingScrollView* page : m_visiblePages)
        if (page->index() == index)
            return page;
    return nullptr;
}

// Compares addresses, so two photos with the same picture stay distinct. Only pages in sight are
// searched, and null means the photo has none.
YqZoomingScrollView* YqPhotoBrowser::pageDisplayingPhoto(const YqPhoto* photo) const
{
    if (!photo)
        return nullptr;
    for (YqZoomingScrollView* page : m_visiblePages)
        if (page->photo().get() == photo)
            return page;
    return nullptr;
}

// Moves a page from the visible list to the spare one. Its caption and selection button are
// siblings in the scroll view, not children of the page, so they are removed one by one. They are
// not reused: tilePages() makes new ones for the page's next photo.
void YqPhotoBrowser::recyclePage(YqZoomingScrollView* page)
{
    m_visiblePages.removeOne(page);
    if (YqCaptionView* caption = page->captionView()) {
        caption->removeFromSuperview();
        caption->deleteLater();
    }
    if (platform::Button* button = page->selectedButton()) {
        button->removeFromSuperview();
        button->deleteLater();
    }
    page->prepareForReuse();
    page->removeFromSuperview();
    m_recycledPages.append(page);
}

// Makes the pages match what the scroll view shows: pages out of sight are recycled and missing
// ones are made or taken from the spares. Calling it again at the same offset changes nothing,
// which lets scrollViewDidScroll() call it on each step.
void YqPhotoBrowser::tilePages()
{
    if (!m_pagingScrollView)
        return;
    const quint64 count = numberOfPhotos();
    const QRectF visible = m_pagingScrollView->bounds();
    const double width = visible.width();
    // The width is a divisor below, and it is zero before the first layout.
    if (width <= 0)
        return;
    if (count == 0) {
        for (YqZoomingScrollView* page : QList<YqZoomingScrollView*>(m_visiblePages))
            recyclePage(page);
    } else {
        const qint64 last = qint64(count) - 1;
        // Two paddings are allowed for: the scroll view reaches one beyond the screen and a page
        // starts one inside its slot. With a padding of 10 and a 320-point screen a slot is 340
        // wide. At offset 680 this gives 700 / 340, page 2, and the last index is 999 / 340, also
        // page 2. At 850 they are 870 / 340 and 1169 / 340, pages 2 and 3. The clamp holds the
        // index in range when the view is pulled past an end.
        const qint64 firstIndex =
            std::clamp(qint64(std::floor((visible.left() + kPadding * 2) / width)), qint64(0), last);
        const qint64 lastIndex =
            std::clamp(qint64(std::floor((visible.right() - kPadding * 2 - 1) / width)), qint64(0), last);
        // The loop runs over a copy because recyclePage() removes entries from the list itself.
        for (YqZoomingScrollView* page : QList<YqZoomingScrollView*>(m_visiblePages)) {
            // A page without an index becomes -1, below any first index, and is therefore
            // recycled.
            const qint64 index = page->index() == YqZoomingScrollView::kNoIndex ? -1 : qint64(page->index());
            if (index < firstIndex || index > lastIndex)
                recyclePage(page);
        }
        // Two spare pages are kept for the next scroll steps; more would just hold memory.
        while (m_recycledPages.size() > 2)
            delete m_recycledPages.takeLast();
        for (qint64 index = firstIndex; index <= lastIndex; ++index) {
            if (isDisplayingPageForIndex(quint64(index)))
                continue;
            // A spare page already carries what its constructor set up; configurePage() gives it
            // the new frame, index and photo.
            YqZoomingScrollView* page =
                m_recycledPages.isEmpty() ? new YqZoomingScrollView(this) : m_recycledPages.takeFirst();
            m_visiblePages.append(page);
            configurePage(page, quint64(index));
            m_pagingScrollView->addSubview(page);

            if (YqCaptionView* caption = captionViewForPhotoAtIndex(quint64(index))) {
                caption->setFrame(frameForCaptionView(caption, quint64(index)));
                // The caption goes into the scroll view beside the page, so it moves along with
                // paging but does not zoom with the picture.
                m_pagingScrollView->addSubview(caption);
                page->setCaptionView(caption);
            }
            if (m_displaySelectionButtons) {
                auto* button = new platform::Button(QRectF());
                button->setImage(platform::Bundle::image(QStringLiteral("YqPhotoBrowser.bundle/images/ImageSelectedOff")),
                                 platform::ControlStateNormal);
                button->setImage(platform::Bundle::image(QStringLiteral("YqPhotoBrowser.bundle/images/ImageSelectedOn")),
                                 platform::ControlStateSelected);
                // The size must be known before the frame is set, since frameForSelectedButton()
                // takes the width and height from the button's present frame.
                button->sizeToFit();
                button->setAdjustsImageWhenHighlighted(false);
                button->addTarget(platform::ControlEventTouchUpInside,
                                  [this](platform::Control* sender) {
                                      selectedButtonTapped(static_cast<platform::Button*>(sender));
                                  },
                                  this);
                button->setFrame(frameForSelectedButton(button, quint64(index)));
                m_pagingScrollView->addSubview(button);
                page->setSelectedButton(button);
                button->setSelected(photoIsSelectedAtIndex(quint64(index)));
            }
        }
    }
}

void YqPhotoBrowser::configurePage(YqZoomingScrollView* page, quint64 index)
{
    page->setFrame(frameForPageAtIndex(index));
    page->setIndex(index);
    page->setPhoto(photoAtIndex(index));
}

// The button carries no index, so its page is found by comparing pointers. The new state is shown
// first and then reported.
void YqPhotoBrowser::selectedButtonTapped(platform::Button* button)
{
    button->setSelected(!button->isSelected());
    for (YqZoomingScrollView* page : std::as_const(m_visiblePages)) {
        if (page->selectedButton() == button) {
            setPhotoSelected(button->isSelected(), page->index());
            return;
        }
    }
}

// Runs when another page becomes current and on each layout pass, so repeated calls for the same
// index have to be harmless.
void YqPhotoBrowser::didStartViewingPageAtIndex(quint64 index)
{
    const quint64 count = numberOfPhotos();
    if (count == 0) {
        // With no photos the controls stay up for good, which keeps the back button within reach.
        setControlsHidden(false, true, true);
        return;
    }
    // Only the page on screen and its neighbours keep their pictures.
    for (quint64 i = 0; i < quint64(m_photos.size()); ++i) {
        // For index 5 this drops photos 0 to 3 and those from 7 on, keeping 4, 5 and 6. The first
        // test guards the subtraction: at index 1 the unsigned 1 - 2 would wrap round and drop the
        // whole list.
        if ((index >= 2 && i <= index - 2) || i >= index + 2) {
            std::shared_ptr<YqPhoto>& slot = m_photos[qsizetype(i)];
            if (slot) {
                slot->unloadUnderlyingImage();
                // The emptied slot makes photoAtIndex() ask for the photo again when the user
                // comes back to it.
                slot.reset();
            }
        }
    }
    // The current picture has priority. If it is still missing, just its own load starts here, and
    // the neighbours follow from the notification at its end.
    if (const std::shared_ptr<YqPhoto> current = photoAtIndex(index)) {
        if (!current->underlyingImage().isNull())
            loadAdjacentPhotosIfNecessary(current);
        else
            current->loadUnderlyingImageAndNotify();
    }
    // A layout pass repeats the call for the same page, and the delegate should hear of a page
    // once.
    if (index != m_previousPageIndex) {
        if (YqPhotoBrowserDelegate* d = delegate())
            d->photoBrowser_didDisplayPhotoAtIndex(this, index);
        m_previousPageIndex = index;
    }
    updateNavigation();
}

// Loads the photos before and after the current page. A photo that is not on the current page is
// turned away, so a neighbour that finishes loading does not start its own neighbour and so on
// through the album.
void YqPhotoBrowser::loadAdjacentPhotosIfNecessary(const std::shared_ptr<YqPhoto>& photo)
{
    YqZoomingScrollView* page = pageDisplayingPhoto(photo.get());
    if (!page || page->index() != m_currentPageIndex)
        return;
    const quint64 index = page->index();
    const quint64 count = numberOfPhotos();
    if (index > 0) {
        if (const std::shared_ptr<YqPhoto> previous = photoAtIndex(index - 1);
            previous && previous->underlyingImage().isNull())
            previous->loadUnderlyingImageAndNotify();
    }
    if (index + 1 < count) {
        if (const std::shared_ptr<YqPhoto> next = photoAtIndex(index + 1); next && next->underlyingImage().isNull())
            next->loadUnderlyingImageAndNotify();
    }
}

// The notification comes from photos anywhere in the application. A sender that is not a photo
// casts to null, and one without a page in sight finds no page; both are ignored. A neighbour
// loaded ahead thus just keeps its picture until its page is made.
void YqPhotoBrowser::handleYqPhotoLoadingDidEndNotification(QObject* sender)
{
    YqZoomingScrollView* page = pageDisplayingPhoto(qobject_cast<YqPhoto*>(sender));
    if (!page)
        return;
    const std::shared_ptr<YqPhoto> photo = page->photo();
    if (!photo->underlyingImage().isNull()) {
        page->displayImage();
        loadAdjacentPhotosIfNecessary(photo);
    } else {
        page->displayImageFailure();
    }
    // The action button depends on whether the current photo has its picture, which may just have
    // changed.
    updateNavigation();
}

// Brings the title and the buttons in line with the current index. Without a title from the
// delegate, index 2 of 12 photos shows as 3/12. The delegate is not asked for a title when there
// is a single photo.
void YqPhotoBrowser::updateNavigation()
{
    const quint64 count = numberOfPhotos();
    std::optional<QString> title;
    if (count > 1) {
        if (YqPhotoBrowserDelegate* d = delegate())
            title = d->photoBrowser_titleForPhotoAtIndex(this, m_currentPageIndex);
    }
    // With no photos there is no current one to count.
    setTitle(title.value_or(QStringLiteral("%1/%2").arg(count == 0 ? 0 : m_currentPageIndex + 1).arg(count)));
    if (m_previousButton)
        m_previousButton->setEnabled(m_currentPageIndex > 0);
    // Adding to the index instead of subtracting from the count keeps this right for zero photos,
    // where count - 1 would wrap round.
    if (m_nextButton)
        m_nextButton->setEnabled(m_currentPageIndex + 1 < count);
    if (m_actionButton) {
        const std::shared_ptr<YqPhoto> photo = photoAtIndex(m_currentPageIndex);
        m_actionButton->setEnabled(photo && !photo->underlyingImage().isNull());
    }
}

// --- Geometry ---

QRectF YqPhotoBrowser::frameForPagingScrollView() const
{
    QRectF frame = isViewLoaded() ? const_cast<YqPhotoBrowser*>(this)->view()->bounds() : QRectF();
    frame.moveTopLeft(QPointF(0, 0));
    // The scroll view is one padding wider than the screen on either side. With a padding of 10, a
    // 320-point screen gives a view from -10 to 330, so paging moves by 340 and a gap of 20 shows
    // between pages while they move.
    frame.adjust(-kPadding, 0, kPadding, 0);
    return integral(frame);
}

// Gives the page's place within the content. With a scroll view 340 wide and a padding of 10, page
// 2 starts at 680 + 10 = 690 and is 320 wide. At offset 680 it lies 10 inside the view, which
// itself begins at -10, so it fills the screen exactly.
QRectF YqPhotoBrowser::frameForPageAtIndex(quint64 index) const
{
    const QRectF bounds = m_pagingScrollView ? m_pagingScrollView->bounds() : QRectF();
    QRectF page = bounds;
    page.setWidth(bounds.width() - 2 * kPadding);
    page.moveLeft(bounds.width() * double(index) + kPadding);
    return integral(page);
}

QSizeF YqPhotoBrowser::contentSizeForPagingScrollView()
{
    const QRectF bounds = m_pagingScrollView ? m_pagingScrollView->bounds() : QRectF();
    return QSizeF(bounds.width() * double(numberOfPhotos()), bounds.height());
}

// The offset at which a page rests is a whole number of scroll view widths; it has to be computed
// again when the width changes.
QPointF YqPhotoBrowser::contentOffsetForPageAtIndex(quint64 index) const
{
    const QRectF bounds = m_pagingScrollView ? m_pagingScrollView->bounds() : QRectF();
    return QPointF(bounds.width() * double(index), 0);
}

// The bar sits at the bottom edge and is lower, 32 points, when the view is wider than it is high.
QRectF YqPhotoBrowser::frameForToolbar() const
{
    const QRectF bounds = isViewLoaded() ? const_cast<YqPhotoBrowser*>(this)->view()->bounds() : QRectF();
    const bool landscape = bounds.width() > bounds.height();
    const double height = landscape ? 32 : platform::Toolbar::kHeight;
    return integral(QRectF(0, bounds.height() - height, bounds.width(), height));
}

// Places the caption at the foot of its page, above the toolbar if that is in the view. On a page
// 480 high, a caption of 100 and a toolbar of 44 give a top of 480 - 100 - 44 = 336.
QRectF YqPhotoBrowser::frameForCaptionView(YqCaptionView* captionView, quint64 index) const
{
    const QRectF page = frameForPageAtIndex(index);
    const QSizeF size = captionView->sizeThatFits(QSizeF(page.width(), 0));
    const bool toolbarShown = m_toolbar && m_toolbar->superview();
    const double toolbarHeight = toolbarShown ? m_toolbar->frame().height() : 0;
    return integral(QRectF(page.left(), page.height() - size.height() - toolbarHeight, page.width(), size.height()));
}

// Keeps the button in the top right corner, 20 points from the page's edge. With the controls
// shown it hangs below the navigation bar; with them hidden it moves up to just under the status
// bar's height, or to the very top where that height does not count.
QRectF YqPhotoBrowser::frameForSelectedButton(platform::View* button, quint64 index) const
{
    const QRectF page = frameForPageAtIndex(index);
    double top = 0;
    if (!areControlsHidden()) {
        if (platform::NavigationController* navigation = navigationController())
            top = navigation->navigationBar()->frame().bottom();
    }
    const double statusBar = (systemVersion() >= 7 || m_wantsFullScreenLayout) ? kStatusBarHeight : 0;
    const QSizeF size = button->frame().size();
    return integral(QRectF(page.right() - 20 - size.width(), top + (areControlsHidden() ? statusBar : 0),
                           size.width(), size.height()));
}

// --- Layout ---

bool YqPhotoBrowser::isRootOfNavigation() const
{
    platform::NavigationController* navigation = navigationController();
    // A browser outside a navigation stack counts as the root: it has no screen below whose bar
    // look or back item would need care.
    return !navigation || navigation->viewControllers().value(0) == this;
}

// Fills the toolbar, sets the back item of the screen below and places the pages. It needs the
// scroll view and the toolbar, and runs from reloadData() because the choice of buttons depends on
// the number of photos.
void YqPhotoBrowser::performLayout()
{
    // While this is set scrollViewDidScroll() does nothing, so moving the offset below cannot
    // change the current page.
    m_performingLayout = true;
    const quint64 count = numberOfPhotos();

    // The toolbar row: grid, arrows, action; a row of spaces only stays out of the view.
    auto* fixed = platform::BarButtonItem::fixedSpace(32, m_toolbar);
    auto* flexible = platform::BarButtonItem::flexibleSpace(m_toolbar);
    QList<platform::BarButtonItem*> items;
    bool hasItems = false;
    if (m_enableGrid) {
        hasItems = true;
        const QString grid = systemVersion() >= 7 ? QStringLiteral("UIBarButtonItemGrid")
                                                  : QStringLiteral("UIBarButtonItemGridiOS6");
        items << new platform::BarButtonItem(
            platform::Bundle::image(QStringLiteral("YqPhotoBrowser.bundle/images/") + grid),
            platform::BarButtonItem::Style::Plain, [this](platform::BarButtonItem*) { showGridAnimated(); },
            m_toolbar);
    } else {
        items << fixed;
    }
    // Arrows are of no use with a single photo, so a lone flexible space takes their place.
    if (m_previousButton && m_nextButton && count > 1) {
        hasItems = true;
        items << flexible << m_previousButton << flexible << m_nextButton << flexible;
    } else {
        items << flexible;
    }
    // The action button joins the toolbar if that has other buttons or if the right side of the
    // navigation bar is taken. Otherwise it goes to the navigation bar, so that no toolbar is
    // needed for it alone.
    if (m_actionButton && !(!hasItems && !navigationItem()->rightBarButtonItem())) {
        items << m_actionButton;
    } else {
        if (m_actionButton)
            navigationItem()->setRightBarButtonItem(m_actionButton);
        items << fixed;
    }
    m_toolbar->setItems(items);
    // The two space items are recognised by their pointers. A toolbar taken out of the view also
    // stops counting in frameForCaptionView(), and captions then reach the bottom edge.
    bool onlySpaces = true;
    for (platform::BarButtonItem* item : std::as_const(items))
        if (item != fixed && item != flexible)
            onlySpaces = false;
    if (onlySpaces)
        m_toolbar->removeFromSuperview();
    else if (!m_toolbar->superview())
        view()->addSubview(m_toolbar);

    // Pushed onto a stack: the screen below shows a plain back item of its own title.
    if (!isRootOfNavigation()) {
        const QList<platform::ViewController*> stack = navigationController()->viewControllers();
        const qsizetype at = stack.indexOf(this);
        if (at > 0) {
            platform::ViewController* below = stack.at(at - 1);
            platform::NavigationItem* item = below->navigationItem();
            const QString title = item->backBarButtonItem() ? item->backBarButtonItem()->title() : below->title();
            // The item found is remembered for restorePreviousNavBarAppearance(), and one already
            // remembered is not overwritten by a later layout.
            if (!m_previousViewControllerBackButton)
                m_previousViewControllerBackButton = item->backBarButtonItem();
            item->setBackBarButtonItem(
                new platform::BarButtonItem(title, platform::BarButtonItem::Style::Plain, {}, item));
        }
    }

    updateNavigation();
    // The offset comes first, since tilePages() decides from it which pages to make.
    m_pagingScrollView->setContentOffset(contentOffsetForPageAtIndex(m_currentPageIndex));
    tilePages();
    m_performingLayout = false;
}

void YqPhotoBrowser::viewWillLayoutSubviews()
{
    ViewController::viewWillLayoutSubviews();
    layoutVisiblePages();
}

// Fits everything to the view's present size while keeping the same page in front. The order
// matters: captions are placed by the toolbar's frame, and the content size and page frames are
// worked out from the scroll view's bounds, so the toolbar and the scroll view are set before
// them.
void YqPhotoBrowser::layoutVisiblePages()
{
    if (!m_pagingScrollView)
        return;
    m_performingLayout = true;
    m_toolbar->setFrame(frameForToolbar());
    const quint64 indexPriorToLayout = m_currentPageIndex;
    // The flag holds back the frame for one pass and is cleared straight after.
    if (!m_skipNextPagingScrollViewPositioning)
        m_pagingScrollView->setFrame(frameForPagingScrollView());
    m_skipNextPagingScrollViewPositioning = false;
    m_pagingScrollView->setContentSize(contentSizeForPagingScrollView());

    const QRectF bounds = view()->bounds();
    // Zoom limits are reset when the size really changed; doing so on any layout pass would
    // disturb a picture the user has zoomed.
    const bool boundsChanged = bounds != m_previousLayoutBounds;
    for (YqZoomingScrollView* page : std::as_const(m_visiblePages)) {
        const quint64 index = page->index();
        page->setFrame(frameForPageAtIndex(index));
        if (YqCaptionView* caption = page->captionView())
            caption->setFrame(frameForCaptionView(caption, index));
        if (platform::Button* button = page->selectedButton())
            button->setFrame(frameForSelectedButton(button, index));
        // Every page on screen gets a zoom range that fits the new bounds.
        if (boundsChanged)
            page->setMaxMinZoomScalesForCurrentBounds();
    }
    m_previousLayoutBounds = bounds;

    // The old offset means another place after a change of width: page 2 rests at 680 with a width
    // of 340, but at 1000 with a width of 500.
    m_pagingScrollView->setContentOffset(contentOffsetForPageAtIndex(indexPriorToLayout));
    m_currentPageIndex = indexPriorToLayout;
    didStartViewingPageAtIndex(m_currentPageIndex);
    m_performingLayout = false;
}

// --- Paging scroll view ---

void YqPhotoBrowser::scrollViewDidScroll(platform::ScrollView*)
{
    // Offsets also change through layout and rotation, and those changes must not be taken for the
    // user turning a page.
    if (!m_viewIsActive || m_performingLayout || m_rotating)
        return;
    tilePages();
    const quint64 count = numberOfPhotos();
    const QRectF visible = m_pagingScrollView->bounds();
    if (count == 0 || visible.width() <= 0)
        return;
    // The page under the middle of the view is the current one, so the change comes halfway. With
    // a width of 340, offset 849 gives 1019 / 340, page 2, and offset 850 gives 1020 / 340, page
    // 3.
    const qint64 index =
        std::clamp(qint64(std::floor(visible.center().x() / visible.width())), qint64(0), qint64(count) - 1);
    const quint64 previous = m_currentPageIndex;
    m_currentPageIndex = quint64(index);
    if (m_currentPageIndex != previous)
        didStartViewingPageAtIndex(m_currentPageIndex);
}

// Dragging clears the screen for the picture at once instead of waiting for the timer.
void YqPhotoBrowser::scrollViewWillBeginDragging(platform::ScrollView*)
{
    setControlsHidden(true, true, false);
}

void YqPhotoBrowser::scrollViewDidEndDecelerating(platform::ScrollView*)
{
    updateNavigation();
}

// --- Controls ---

bool YqPhotoBrowser::areControlsHidden() const
{
    // The toolbar's opacity is the record of the state, even when the toolbar is out of the view.
    // That is why setControlsHidden() sets it in each case, and why the controls count as shown
    // before the toolbar exists.
    return m_toolbar && m_toolbar->alpha() == 0;
}

void YqPhotoBrowser::hideControls()
{
    setControlsHidden(true, true, false);
}

void YqPhotoBrowser::toggleControls()
{
    setControlsHidden(!areControlsHidden(), true, false);
}

// Starts the waiting time afresh, so any activity that calls this keeps the controls up longer.
// Hidden controls need no timer.
void YqPhotoBrowser::hideControlsAfterDelay()
{
    if (areControlsHidden())
        return;
    cancelControlHiding();
    m_controlVisibilityTimer = platform::Dispatch::after(double(m_delayToHideElements), this, [this] {
        // The timer has fired, so its handle is cleared before cancelControlHiding() could try to
        // cancel it.
        m_controlVisibilityTimer = 0;
        hideControls();
    });
}

void YqPhotoBrowser::cancelControlHiding()
{
    if (m_controlVisibilityTimer) {
        platform::Dispatch::cancel(m_controlVisibilityTimer);
        m_controlVisibilityTimer = 0;
    }
}

// Shows or hides the status bar, the navigation bar, the toolbar and the captions together. A
// permanent call starts no hiding timer, so the controls stay until another call. The timer of an
// earlier call is cancelled first and cannot undo this one.
void YqPhotoBrowser::setControlsHidden(bool hidden, bool animated, bool permanent)
{
    // A request to hide is turned into one to show when there is nothing to look at or the
    // controls are meant to stay.
    if (numberOfPhotos() == 0 || m_alwaysShowControls)
        hidden = false;
    cancelControlHiding();
    const double duration = animated ? kControlsAnimation : 0;
    const bool slides = systemVersion() >= 7;

    if (!m_leaveStatusBarAlone) {
        if (slides) {
            if (m_isVCBasedStatusBarAppearance) {
                // The value is just stored here; the system reads it back through
                // prefersStatusBarHidden() after the update is asked for.
                m_statusBarShouldBeHidden = hidden;
                platform::StatusBarAppearance::setNeedsStatusBarAppearanceUpdate(this, animated);
            } else {
                platform::Application::shared().setStatusBarHidden(hidden, animated);
            }
        } else if (m_wantsFullScreenLayout) {
            const bool wasHidden = platform::Application::shared().isStatusBarHidden();
            platform::Application::shared().setStatusBarHidden(hidden, animated);
            if (platform::NavigationController* navigation = navigationController()) {
                platform::NavigationBar* bar = navigation->navigationBar();
                QRectF frame = bar->frame();
                // The bar goes to the top edge only if the status bar was hidden before and stays
                // hidden. In the other three cases it keeps the 20 points free.
                frame.moveTop(!hidden || !wasHidden ? kStatusBarHeight : 0);
                bar->setFrame(frame);
            }
        }
    }

    // The bars come back from 20 points lower, sliding up while they fade in.
    if (slides && areControlsHidden() && !hidden && animated) {
        // These are the starting frames of the slide and must be set outside the animation; the
        // block below then moves the views to their final places.
        m_toolbar->setFrame(frameForToolbar().translated(0, kControlsSlide));
        for (YqZoomingScrollView* page : std::as_const(m_visiblePages)) {
            if (YqCaptionView* caption = page->captionView()) {
                QRectF frame = frameForCaptionView(caption, page->index());
                // Only the vertical place is taken from the computed frame; the caption keeps its
                // present left edge.
                frame.moveLeft(caption->frame().left());
                caption->setFrame(frame.translated(0, kControlsSlide));
            }
        }
    }
    // The block may outlive the browser, so it holds a weak pointer and checks the toolbar too,
    // which viewDidUnload() deletes.
    QPointer<YqPhotoBrowser> self(this);
    platform::View::animate(duration, [self, hidden, slides] {
        if (!self || !self->m_toolbar)
            return;
        const double alpha = hidden ? 0 : 1;
        if (platform::NavigationController* navigation = self->navigationController())
            navigation->navigationBar()->setAlpha(alpha);
        const double slide = slides && hidden ? kControlsSlide : 0;
        self->m_toolbar->setFrame(self->frameForToolbar().translated(0, slide));
        // This has to come before the selection buttons are placed: frameForSelectedButton() asks
        // areControlsHidden(), which reads this opacity.
        self->m_toolbar->setAlpha(alpha);
        for (YqZoomingScrollView* page : std::as_const(self->m_visiblePages)) {
            if (YqCaptionView* caption = page->captionView()) {
                QRectF frame = self->frameForCaptionView(caption, page->index());
                frame.moveLeft(caption->frame().left());
                caption->setFrame(frame.translated(0, slide));
                caption->setAlpha(alpha);
            }
            // The button is moved but not faded, so a photo can be selected with the controls
            // hidden.
            if (platform::Button* button = page->selectedButton()) {
                QRectF frame = self->frameForSelectedButton(button, page->index());
                frame.moveLeft(button->frame().left());
                button->setFrame(frame);
            }
        }
    });
    if (!permanent)
        hideControlsAfterDelay();
}

// Runs a call later and remembers its handle, so that cancelPreviousPerformRequests() can drop it
// when the browser goes away. The handle is known only after the timer is set, so the lambda
// shares a small holder that is filled in afterwards, and uses it to take itself off the list.
platform::Clock::Handle YqPhotoBrowser::performAfterDelay(double seconds, std::function<void()> call)
{
    auto handle = std::make_shared<platform::Clock::Handle>(0);
    *handle = platform::Dispatch::after(seconds, this, [this, handle, call = std::move(call)] {
        m_delayedCalls.removeOne(*handle);
        call();
    });
    m_delayedCalls.append(*handle);
    return *handle;
}

void YqPhotoBrowser::cancelPreviousPerformRequests()
{
    // The list is copied and emptied first, so nothing done while cancelling can change the list
    // being walked.
    const QList<platform::Clock::Handle> pending = m_delayedCalls;
    m_delayedCalls.clear();
    for (platform::Clock::Handle handle : pending)
        platform::Dispatch::cancel(handle);
}

// Finds the screen this one came from and asks what it wants: the presenter, or the top of its
// stack if it is a navigation controller, and otherwise the screen just below in this browser's
// own stack. With neither, the status bar counts as shown.
bool YqPhotoBrowser::presentingViewControllerPrefersStatusBarHidden() const
{
    if (platform::ViewController* presenting = presentingViewController()) {
        if (auto* navigation = qobject_cast<platform::NavigationController*>(presenting)) {
            platform::ViewController* top = navigation->topViewController();
            return top && top->prefersStatusBarHidden();
        }
        return presenting->prefersStatusBarHidden();
    }
    if (platform::NavigationController* navigation = navigationController()) {
        const QList<platform::ViewController*> stack = navigation->viewControllers();
        const qsizetype at = stack.indexOf(const_cast<YqPhotoBrowser*>(this));
        if (at > 0)
            return stack.at(at - 1)->prefersStatusBarHidden();
    }
    return false;
}

// If the status bar is to be left alone, the screen underneath decides, so the bar does not jump
// as the browser opens or closes.
bool YqPhotoBrowser::prefersStatusBarHidden() const
{
    return m_leaveStatusBarAlone ? presentingViewControllerPrefersStatusBarHidden() : m_statusBarShouldBeHidden;
}

void YqPhotoBrowser::createLeftButton()
{
    // Up to system 7.0 the button is 18 points wide, 9 of them an inset before the 9-point
    // picture; later systems get the picture alone.
    const double inset = systemVersion() <= 7.0 ? 9 : 0;
    auto* button = new platform::Button(QRectF(0, 0, 9 + inset, 17));
    button->setImage(platform::Bundle::image(QStringLiteral("navi_back_normal")), platform::ControlStateNormal);
    button->setImage(platform::Bundle::image(QStringLiteral("navi_back_tap")), platform::ControlStateHighlighted);
    button->setImage(platform::Bundle::image(QStringLiteral("navi_back_tap")), platform::ControlStateSelected);
    button->setContentEdgeInsets(platform::EdgeInsets{0, inset, 0, 0});
    button->setExclusiveTouch(true);
    button->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { doneButtonPressed(); }, this);
    navigationItem()->setLeftBarButtonItem(new platform::BarButtonItem(button, navigationItem()));
}

// Used by the back button and by the swipe up or down. A delegate that returns true has closed the
// browser itself, and then nothing more is done here.
void YqPhotoBrowser::doneButtonPressed()
{
    if (m_enableGrid) {
        if (m_startOnGrid)
            showGrid(true);
        else
            hideGrid();
    }
    // There is no grid of photos to go back to: the back button always leaves.
    YqPhotoBrowserDelegate* d = delegate();
    if (!d || !d->photoBrowserDidFinishModalPresentation(this))
        dismissViewController(true);
}

void YqPhotoBrowser::leftButtonClicked()
{
    if (platform::NavigationController* navigation = navigationController())
        navigation->popViewController(true);
}

// --- Navigation bar look ---

void YqPhotoBrowser::setNavBarAppearance(bool animated)
{
    platform::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    // The values below overwrite the look of the screen before, so storePreviousNavBarAppearance()
    // must have run by now if that look is to come back.
    navigation->setNavigationBarHidden(false, animated);
    platform::NavigationBar* bar = navigation->navigationBar();
    bar->setTintColor(systemVersion() >= 7 ? QColor(Qt::white) : QColor());
    bar->setBarTintColor(QColor());
    bar->setShadowImage(QImage());
    bar->setTranslucent(true);
    bar->setBarStyle(platform::NavigationBar::BarStyle::Black);
    bar->setTitleColor(Qt::white);
    bar->setBackgroundImage(QImage(), platform::NavigationBar::BarMetrics::Default);
    bar->setBackgroundImage(QImage(), platform::NavigationBar::BarMetrics::LandscapePhone);
}

// Keeps the bar's look for restorePreviousNavBarAppearance(), which gives it back when the browser
// is popped. The flag tells it that there is something to give back.
void YqPhotoBrowser::storePreviousNavBarAppearance()
{
    platform::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    platform::NavigationBar* bar = navigation->navigationBar();
    m_didSavePreviousStateOfNavBar = true;
    m_previousNavBarBarTintColor = bar->barTintColor();
    m_previousNavBarTranslucent = bar->isTranslucent();
    m_previousNavBarTintColor = bar->tintColor();
    m_previousNavBarTitleColor = bar->titleColor();
    m_previousNavBarHidden = navigation->isNavigationBarHidden();
    m_previousNavBarStyle = int(bar->barStyle());
    m_previousNavigationBarBackgroundImageDefault = bar->backgroundImage(platform::NavigationBar::BarMetrics::Default);
    m_previousNavigationBarBackgroundImageLandscapePhone =
        bar->backgroundImage(platform::NavigationBar::BarMetrics::LandscapePhone);
}

// Does nothing unless a look was stored, so a bar that was not saved is not overwritten with
// default values.
void YqPhotoBrowser::restorePreviousNavBarAppearance(bool animated)
{
    platform::NavigationController* navigation = navigationController();
    if (!navigation || !m_didSavePreviousStateOfNavBar)
        return;
    navigation->setNavigationBarHidden(m_previousNavBarHidden, animated);
    platform::NavigationBar* bar = navigation->navigationBar();
    bar->setTintColor(m_previousNavBarTintColor);
    bar->setBarTintColor(m_previousNavBarBarTintColor);
    bar->setTranslucent(m_previousNavBarTranslucent);
    bar->setBarStyle(platform::NavigationBar::BarStyle(m_previousNavBarStyle));
    bar->setTitleColor(m_previousNavBarTitleColor);
    bar->setBackgroundImage(m_previousNavigationBarBackgroundImageDefault,
                            platform::NavigationBar::BarMetrics::Default);
    bar->setBackgroundImage(m_previousNavigationBarBackgroundImageLandscapePhone,
                            platform::NavigationBar::BarMetrics::LandscapePhone);
    // setControlsHidden() may have faded the bar out, and the next screen needs it visible.
    bar->setAlpha(1);
    // After a pop the top of the stack is the screen below, whose back item performLayout()
    // replaced. The remembered one is handed back and then forgotten.
    if (platform::ViewController* top = navigation->topViewController(); top && top != this) {
        top->navigationItem()->setBackBarButtonItem(m_previousViewControllerBackButton);
        m_previousViewControllerBackButton = nullptr;
    }
}

// --- Life cycle ---

void YqPhotoBrowser::viewDidLoad()
{
    ViewController::viewDidLoad();
    createLeftButton();
    if (m_startOnGrid)
        m_enableGrid = true;
    if (m_enableGrid) {
        YqPhotoBrowserDelegate* d = delegate();
        // The grid needs thumbnails, so it is switched off if the delegate gives no answer for the
        // first one. An answered null pointer still counts as an answer.
        m_enableGrid = d && d->photoBrowser_thumbPhotoAtIndex(this, 0).has_value();
    }
    if (!m_enableGrid)
        m_startOnGrid = false;

    platform::View* root = view();
    root->setBackgroundColor(Qt::black);
    root->setClipsToBounds(true);

    m_pagingScrollView = new platform::ScrollView(frameForPagingScrollView(), root);
    m_pagingScrollView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_pagingScrollView->setPagingEnabled(true);
    // From here on scrolling calls this object, which is why the destructor takes the delegate
    // away again.
    m_pagingScrollView->setDelegate(this);
    m_pagingScrollView->setShowsHorizontalScrollIndicator(false);
    m_pagingScrollView->setShowsVerticalScrollIndicator(false);
    m_pagingScrollView->setBackgroundColor(Qt::black);
    m_pagingScrollView->setContentSize(contentSizeForPagingScrollView());

    m_longPress = new platform::LongPressGestureRecognizer(
        [this](platform::GestureRecognizer* recognizer) {
            longPressToDo(static_cast<platform::LongPressGestureRecognizer*>(recognizer));
        },
        m_pagingScrollView);
    m_pagingScrollView->addGestureRecognizer(m_longPress);

    m_toolbar = new platform::Toolbar(frameForToolbar());
    // The toolbar may stay out of the view for good, so the browser becomes its owner until a view
    // takes it in.
    m_toolbar->setParent(this);
    m_toolbar->setTintColor(systemVersion() >= 7 ? QColor(Qt::white) : QColor());
    m_toolbar->setBarTintColor(QColor());
    m_toolbar->setBackgroundImage(QImage());
    m_toolbar->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    // Made before reloadData(), because performLayout() puts the arrows into the toolbar only if
    // they exist.
    if (m_displayNavArrows) {
        const QString arrow = systemVersion() >= 7
            ? QStringLiteral("YqPhotoBrowser.bundle/images/UIBarButtonItemArrowOutline%1")
            : QStringLiteral("YqPhotoBrowser.bundle/images/UIBarButtonItemArrow%1");
        m_previousButton = new platform::BarButtonItem(
            platform::Bundle::image(arrow.arg(QStringLiteral("Left"))), platform::BarButtonItem::Style::Plain,
            [this](platform::BarButtonItem*) { gotoPreviousPage(); }, this);
        m_nextButton = new platform::BarButtonItem(
            platform::Bundle::image(arrow.arg(QStringLiteral("Right"))), platform::BarButtonItem::Style::Plain,
            [this](platform::BarButtonItem*) { gotoNextPage(); }, this);
    }
    if (m_displayActionButton) {
        m_actionButton = new platform::BarButtonItem(platform::BarButtonItem::SystemItem::Action,
                                                     [this](platform::BarButtonItem*) { actionButtonPressed(); }, this);
    }

    reloadData();

    if (m_enableSwipeToDismiss) {
        auto* swipe = new platform::SwipeGestureRecognizer([this](platform::GestureRecognizer*) { doneButtonPressed(); },
                                                           root);
        swipe->setDirection(platform::SwipeGestureRecognizer::Up | platform::SwipeGestureRecognizer::Down);
        root->addGestureRecognizer(swipe);
    }
}

void YqPhotoBrowser::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    m_leaveStatusBarAlone = presentingViewControllerPrefersStatusBarHidden();
    // A bar already hidden by someone else is theirs.
    if (platform::Application::shared().isStatusBarHidden())
        m_leaveStatusBarAlone = true;
    // The look is stored before it is changed below. Coming back from a screen pushed on top, the
    // browser is still active and the bar may carry its own look, so nothing is stored then.
    if (!m_viewIsActive && !isRootOfNavigation())
        storePreviousNavBarAppearance();
    setNavBarAppearance(animated);
    hideControlsAfterDelay();
    // The grid opens at the first appearance only; later ones leave the user where they were.
    if (!m_viewHasAppearedInitially) {
        if (m_startOnGrid)
            showGrid(false);
        m_viewHasAppearedInitially = true;
    }
    platform::Analytics::shared().beginLogPageView(QString::fromLatin1(kPageName));
}

void YqPhotoBrowser::viewDidAppear(bool animated)
{
    ViewController::viewDidAppear(animated);
    // From this point scrolling makes pages and changes the current one; before it
    // scrollViewDidScroll() ignores each call.
    m_viewIsActive = true;
}

// Tells being popped from being covered. A popped browser is no longer in the stack and gives back
// the bar's look; a covered one stays active and keeps what it stored.
void YqPhotoBrowser::viewWillDisappear(bool animated)
{
    platform::NavigationController* navigation = navigationController();
    const bool leaving = navigation && !isRootOfNavigation() && !navigation->viewControllers().contains(this);
    if (leaving) {
        m_viewIsActive = false;
        restorePreviousNavBarAppearance(animated);
    }
    // A fade still running could otherwise leave the bar half visible on the next screen.
    if (navigation)
        navigation->navigationBar()->removeAllAnimations();
    cancelPreviousPerformRequests();
    // The controls come back without animation and without a new timer, so nothing hides them once
    // the browser is off the screen.
    setControlsHidden(false, false, true);
    ViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QString::fromLatin1(kPageName));
}

void YqPhotoBrowser::willMoveToParentViewController(platform::ViewController* parent)
{
    // A browser serves one parent in its life. Once it has been taken out of one, adding it to
    // another throws.
    if (parent && m_hasBelongedToViewController)
        throw YqPhotoBrowserReuseError();
    ViewController::willMoveToParentViewController(parent);
}

void YqPhotoBrowser::didMoveToParentViewController(platform::ViewController* parent)
{
    ViewController::didMoveToParentViewController(parent);
    if (!parent)
        m_hasBelongedToViewController = true;
}

// Gives up what can be made again: pictures other than the current one, and the spare pages.
void YqPhotoBrowser::didReceiveMemoryWarning()
{
    releaseAllUnderlyingPhotos(true);
    qDeleteAll(m_recycledPages);
    m_recycledPages.clear();
    ViewController::didReceiveMemoryWarning();
}

void YqPhotoBrowser::viewDidUnload()
{
    m_currentPageIndex = 0;
    m_pagingScrollView = nullptr;
    m_visiblePages.clear();
    qDeleteAll(m_recycledPages);
    m_recycledPages.clear();
    // The toolbar need not be part of the view, so it is deleted by hand, while the pointers to
    // the scroll view and the overlay are simply cleared. The null pointer also makes
    // areControlsHidden() and the animation block treat it as absent.
    delete m_toolbar;
    m_toolbar = nullptr;
    m_previousButton = nullptr;
    m_nextButton = nullptr;
    m_actionButton = nullptr;
    m_progressHUD = nullptr;
    ViewController::viewDidUnload();
}

// --- Actions and saving ---

void YqPhotoBrowser::longPressToDo(platform::LongPressGestureRecognizer* recognizer)
{
    // One press passes through several states and calls this for them; reacting to the first alone
    // opens a single sheet.
    if (recognizer->state() != platform::GestureRecognizer::State::Began)
        return;
    auto* sheet = new platform::ActionSheet();
    QPointer<YqPhotoBrowser> self(this);
    sheet->addButton(QString::fromUtf8(kSaveTitle), [self] {
        if (self)
            self->savePhoto();
    });
    sheet->setCancelButton(QString::fromUtf8(kCancelTitle));
    sheet->showInView(view());
}

// Saves in two steps: the overlay is put up now and the writing starts on a later turn, which
// gives the overlay the chance to appear. The photo is passed along, so turning the page meanwhile
// does not change which one is saved.
void YqPhotoBrowser::savePhoto()
{
    const std::shared_ptr<YqPhoto> photo = photoAtIndex(m_currentPageIndex);
    if (!photo || photo->underlyingImage().isNull())
        return;
    showProgressHUDWithMessage(ellipsis(QString::fromUtf8(kSavingText)));
    QPointer<YqPhotoBrowser> self(this);
    performAfterDelay(0, [self, photo] {
        if (self)
            self->actuallySavePhoto(photo);
    });
}

void YqPhotoBrowser::actuallySavePhoto(const std::shared_ptr<YqPhoto>& photo)
{
    const QImage image = photo ? photo->underlyingImage() : QImage();
    if (image.isNull())
        return;
    QPointer<YqPhotoBrowser> self(this);
    // The result comes back later, so the callback checks that the browser still exists before it
    // touches the overlay.
    platform::photos::PhotoAlbum::writeImageToSavedPhotosAlbum(
        image, this,
        [self](const QUrl&, const platform::Error& error) {
            if (self)
                self->imageDidFinishSaving(error);
        },
        m_savedPhotoTitle);
}

void YqPhotoBrowser::imageDidFinishSaving(const platform::Error& error)
{
    if (!error.isNull()) {
        // The refusal replaces the overlay at once, however briefly it was up.
        platform::ProgressHUD* hud = progressHUD();
        // The overlay stays up for at least one second. A failure after 0.2 seconds would leave it
        // over the alert for another 0.8, so the minimum is set to zero for this hiding and then
        // put back.
        const double minimum = hud->minShowTime();
        hud->setMinShowTime(0);
        hideProgressHUD(false);
        hud->setMinShowTime(minimum);
        // Only a refusal of access is the settings' business.
        const bool refused = error.domain() == QLatin1String(platform::photos::kErrorDomain)
            && (error.code() == platform::photos::kErrorAccessUserDenied
                || error.code() == platform::photos::kErrorAccessGloballyDenied);
        auto* alert = new platform::AlertView(QString::fromUtf8(kSaveFailedTitle),
                                              QString::fromUtf8(refused ? kSaveFailedMessage : kWriteFailedMessage),
                                              nullptr, QString::fromUtf8(kSaveFailedButton));
        alert->show();
    } else {
        showProgressHUDCompleteMessage(QString::fromUtf8(kSavedText));
    }
    hideControlsAfterDelay();
}

void YqPhotoBrowser::actionButtonPressed()
{
    // A second press while the sheet is open closes it, as its cancel button would.
    if (m_actionsSheet) {
        m_actionsSheet->dismissWithClickedButtonIndex(m_actionsSheet->cancelButtonIndex(), true);
        return;
    }
    const std::shared_ptr<YqPhoto> photo = photoAtIndex(m_currentPageIndex);
    if (numberOfPhotos() == 0 || !photo || photo->underlyingImage().isNull())
        return;
    YqPhotoBrowserDelegate* d = delegate();
    // The sheet opens if there is no delegate or if it did not deal with the press. Its choices
    // hold a weak pointer, since the browser may be gone when one is tapped.
    if (!d || !d->photoBrowser_actionButtonPressedForPhotoAtIndex(this, m_currentPageIndex)) {
        // No share sheet or mail here: the sheet offers what the device can do.
        QPointer<YqPhotoBrowser> self(this);
        auto* sheet = new platform::ActionSheet();
        sheet->setTag(kActionSheetTag);
        sheet->addButton(platform::Bundle::localizedString(QStringLiteral("Save")), [self] {
            if (self)
                self->savePhoto();
        });
        sheet->addButton(platform::Bundle::localizedString(QStringLiteral("Copy")), [self] {
            if (self)
                self->copyPhoto();
        });
        sheet->setCancelButton(platform::Bundle::localizedString(QStringLiteral("Cancel")), [self] {
            if (self)
                self->hideControlsAfterDelay();
        });
        // Clearing the pointer lets the next press open a new sheet instead of closing one that is
        // gone.
        sheet->setDidDismissBlock([self](int) {
            if (self)
                self->m_actionsSheet = nullptr;
        });
        m_actionsSheet = sheet;
        sheet->showInView(view());
    }
    // The controls stay up while the user chooses. Cancelling starts the hiding timer again, and
    // so does the end of saving or copying.
    setControlsHidden(false, true, true);
}

void YqPhotoBrowser::copyPhoto()
{
    const std::shared_ptr<YqPhoto> photo = photoAtIndex(m_currentPageIndex);
    if (!photo || photo->underlyingImage().isNull())
        return;
    showProgressHUDWithMessage(ellipsis(platform::Bundle::localizedString(QStringLiteral("Copying"))));
    QPointer<YqPhotoBrowser> self(this);
    // The copying waits for a later turn as in savePhoto(), so encoding a large picture does not
    // hold back the overlay.
    performAfterDelay(0, [self, photo] {
        if (self)
            self->actuallyCopyPhoto(photo);
    });
}

void YqPhotoBrowser::actuallyCopyPhoto(const std::shared_ptr<YqPhoto>& photo)
{
    const QImage image = photo ? photo->underlyingImage() : QImage();
    if (image.isNull())
        return;
    // The picture is encoded in memory as PNG and published under the matching type, so other
    // applications can paste it without losing detail.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    platform::Pasteboard::setData(png, QStringLiteral("public.png"));
    showProgressHUDCompleteMessage(platform::Bundle::localizedString(QStringLiteral("Copied")));
    hideControlsAfterDelay();
}

// The overlay is made on first use and then reused. Its check mark is set once and appears when
// showProgressHUDCompleteMessage() switches the mode.
platform::ProgressHUD* YqPhotoBrowser::progressHUD()
{
    if (!m_progressHUD) {
        auto* hud = new platform::ProgressHUD(view());
        hud->setMinSize(QSizeF(120, 120));
        hud->setMinShowTime(1);
        hud->setCustomView(
            new platform::ImageView(platform::Bundle::image(QStringLiteral("YqPhotoBrowser.bundle/images/Checkmark"))));
        view()->addSubview(hud);
        m_progressHUD = hud;
    }
    return m_progressHUD;
}

void YqPhotoBrowser::showProgressHUDWithMessage(const QString& message)
{
    platform::ProgressHUD* hud = progressHUD();
    hud->setLabelText(message);
    hud->setMode(platform::ProgressHUD::Mode::Indeterminate);
    hud->show(true);
    // Blocks the navigation bar while work runs, so the user cannot leave by its back button.
    // Whoever calls this must end with hideProgressHUD() or showProgressHUDCompleteMessage(),
    // which both unblock it.
    if (platform::NavigationController* navigation = navigationController())
        navigation->navigationBar()->setUserInteractionEnabled(false);
}

void YqPhotoBrowser::hideProgressHUD(bool animated)
{
    progressHUD()->hide(animated);
    if (platform::NavigationController* navigation = navigationController())
        navigation->navigationBar()->setUserInteractionEnabled(true);
}

// Turns the running overlay into a check mark with the message and hides it after 1.5 seconds. An
// empty message hides it without a closing word.
void YqPhotoBrowser::showProgressHUDCompleteMessage(const QString& message)
{
    platform::ProgressHUD* hud = progressHUD();
    if (!message.isEmpty()) {
        // The overlay may already be gone, and changing its text alone would then show nothing.
        if (!hud->isShown())
            hud->show(true);
        hud->setLabelText(message);
        hud->setMode(platform::ProgressHUD::Mode::CustomView);
        hud->hide(true, 1.5);
    } else {
        hud->hide(true);
    }
    if (platform::NavigationController* navigation = navigationController())
        navigation->navigationBar()->setUserInteractionEnabled(true);
}

#include "moc_YqPhotoBrowser.cpp"
