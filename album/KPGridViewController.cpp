/*
 * Shows the stills held by the album control's photo store in a grid and asks that store for more
 * as the end comes near. The controller keeps no copy: the count, the cells and the taps each go
 * to the store through a weak pointer, and a lost control gives an empty grid. viewDidLoad builds
 * the grid, each appearance reloads it, and both scrolling and appearing run loadNextPageIfNear,
 * which reloads the grid once a page has been added.
 */
#include "album/KPGridViewController.h"

#include "album/KPAlbumControl.h"
#include "album/KPAlbumViewController.h"
#include "album/photos/KPAlbumPhotos.h"
#include "album/photos/YqGridCell.h"
#include "service/KPUtility.h"
#include "ui/KPSystemVersion.h"
#include "ui/WebCache.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"

namespace {

// With the newer layout three squares fill a width of 320 exactly: 9 + 3 * 96 + 2 * 7 + 9.
constexpr double kItemSide = 96;
// Room for the status bar and the see-through navigation bar over the grid.
constexpr double kBarsHeight = 64;

bool newerThanSeven()
{
    // Only a result above 0 counts, so 7.0 itself, comparing as equal, takes the older layout.
    return KPSystemVersion::compareWith(QStringLiteral("7.0")) > 0;
}

}  // namespace

KPGridViewController::KPGridViewController(KPAlbumControl* control, QObject* parent)
    : KPViewController(parent), m_control(control)
{
}

KPGridViewController::~KPGridViewController()
{
    // The grid was given this object as its delegate and data source. If it is still alive, both
    // links are cut so that it cannot call into a destroyed controller.
    if (m_collectionView) {
        m_collectionView->setDelegate(nullptr);
        m_collectionView->setDataSource(nullptr);
    }
}

void KPGridViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    createLeftButton();
    // The title has characters outside Latin-1, so it needs fromUtf8; the ASCII names elsewhere in
    // the class use fromLatin1.
    setTitle(QString::fromUtf8(kTitle));

    const bool newer = newerThanSeven();
    auto* layout = new platform::CollectionViewFlowLayout();
    layout->setItemSize(QSizeF(kItemSide, kItemSide));
    QRectF frame = view()->bounds();
    platform::EdgeInsets inset;
    if (newer) {
        layout->setMinimumLineSpacing(8);
        layout->setMinimumInteritemSpacing(7);
        // The grid keeps the full height here and its content starts 11 + 64 = 75 points down, so
        // stills can scroll under the bars. The other branch shortens the frame by 64 instead.
        inset = platform::EdgeInsets{11 + kBarsHeight, 9, 11, 9};
    } else {
        layout->setSectionInset(platform::EdgeInsets{0, 6, 0, 6});
        inset = platform::EdgeInsets{11, 0, 11, 0};
        frame.setHeight(frame.height() - kBarsHeight);
    }
    m_collectionView = new platform::CollectionView(frame, layout, view());
    m_collectionView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    m_collectionView->setDelegate(this);
    m_collectionView->setDataSource(this);
    // Cells are dequeued by this same identifier, and cellForItemAtIndexPath casts them to
    // YqGridCell without a check, so the two must stay in step.
    m_collectionView->registerClass<YqGridCell>(QString::fromLatin1(YqGridCell::kReuseIdentifier));
    m_collectionView->setAlwaysBounceVertical(true);
    m_collectionView->setBackgroundColor(QColor());
    m_collectionView->setContentInset(inset);
    // An inset alone does not say where scrolling starts; an offset of (-9, -75) in the newer
    // layout puts the first row just below the bars.
    m_collectionView->setContentOffset(QPointF(-inset.left, -inset.top));
}

void KPGridViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    platform::Analytics::shared().beginLogPageView(QString::fromLatin1(kPageName));
    // The stills may have been replaced or extended while another screen was on top.
    if (m_collectionView)
        m_collectionView->reloadData();
}

void KPGridViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
    // Stills that do not fill the screen may never cause a scroll, so the end is also checked once
    // on appearing.
    loadNextPageIfNear();
}

void KPGridViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QString::fromLatin1(kPageName));
}

int KPGridViewController::numberOfSectionsInCollectionView(platform::CollectionView*)
{
    return 1;
}

int KPGridViewController::numberOfItemsInSection(platform::CollectionView*, int)
{
    return m_control ? int(m_control->photoBrowsing()->thumbRecords().size()) : 0;
}

platform::CollectionViewCell* KPGridViewController::cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                                         const platform::IndexPath& indexPath)
{
    auto* cell = static_cast<YqGridCell*>(
        collectionView->dequeueReusableCell(QString::fromLatin1(YqGridCell::kReuseIdentifier), indexPath));
    const QList<std::shared_ptr<YqPhoto>> thumbs =
        m_control ? m_control->photoBrowsing()->thumbs() : QList<std::shared_ptr<YqPhoto>>();
    // The item count comes from thumbRecords but the photo from thumbs. value() gives a null
    // pointer for a row past the end, so a difference between the two leads to a placeholder and
    // not to a read out of range.
    const std::shared_ptr<YqPhoto> photo = thumbs.value(indexPath.row);
    cell->setPhoto(photo);
    cell->setIndex(quint64(indexPath.row));
    // This runs without a photo too, with an empty URL, because a dequeued cell may still hold
    // another still's picture.
    WebCache::zd_setImageWithURL(cell->imageView(), photo ? photo->photoURL() : QUrl(),
                                 KPUtility::imageWithName(QString::fromLatin1(kPlaceholder)));
    return cell;
}

void KPGridViewController::didSelectItemAtIndexPath(platform::CollectionView*, const platform::IndexPath& indexPath)
{
    if (m_control)
        m_control->photoBrowsing()->viewController_displayPhotoToIndex(this, indexPath.row);
}

void KPGridViewController::scrollViewDidScroll(platform::ScrollView*)
{
    loadNextPageIfNear();
}

void KPGridViewController::loadNextPageIfNear()
{
    if (!m_control || !m_collectionView)
        return;
    KPAlbumPhotos* stills = m_control->photoBrowsing();
    // Scrolling calls this many times in a row; the loading check keeps those calls from asking
    // for the same page again.
    if (!stills->hasNextPage() || stills->isLoadingNextPage())
        return;
    const double bottom = m_collectionView->contentOffset().y() + m_collectionView->bounds().height();
    // The margin is 2 * (96 + 8) = 208 points, two rows. With content 1000 high in a view 504
    // high, loading starts at an offset of 288, where the visible bottom reaches 792.
    if (bottom < m_collectionView->contentSize().height() - kNextPageMargin)
        return;
    QPointer<KPGridViewController> self(this);
    // The reply may come after this page is gone, hence the weak pointer. A reply that added
    // nothing ends the chain here, which keeps a failing or empty page from being requested over
    // and over; a later scroll or appearance may try again.
    stills->loadNextPage(this, [self](bool added) {
        if (!self || !added || !self->m_collectionView)
            return;
        self->m_collectionView->reloadData();
        // A short page may still leave the end in sight.
        self->loadNextPageIfNear();
    });
}

#include "moc_KPGridViewController.cpp"
