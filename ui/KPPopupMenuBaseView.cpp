/*
 * Builds a bottom sheet from two sibling subviews of the covered view: the popup itself as dimming
 * layer and, above it, the container for the content. initWithSuperView must run before show or
 * hide, because it fetches the container height that the frame calculations use and creates the
 * container that gets moved. show and hide then animate alpha and container frame towards
 * rectangles computed afresh from the covered view's size, and the completion of hide takes the
 * sheet apart.
 */
#include "ui/KPPopupMenuBaseView.h"

#include "platform/ui/gestures/TapGestureRecognizer.h"

namespace {
constexpr double kSlideSeconds = 0.25;
constexpr double kDimmedAlpha = 0.3;
}  // namespace

void KPPopupMenuBaseDelegate::hidePopupMenu() {}

KPPopupMenuBaseView::KPPopupMenuBaseView() : platform::View() {}

KPPopupMenuBaseView::KPPopupMenuBaseView(platform::View* superView, int orientation,
                                         KPPopupMenuBaseDataSource* dataSource, KPPopupMenuBaseDelegate* delegate)
    : platform::View()
{
    // Both references are set before initWithSuperView, which already asks the data source for
    // height and content.
    m_dataSource.reset(dataSource);
    m_delegate.reset(delegate);
    initWithSuperView(superView, orientation);
}

KPPopupMenuBaseView::~KPPopupMenuBaseView()
{
    // The container means nothing without its popup; when the covered view goes first it
    // has already freed it.
    delete m_popupMenuOverlay.data();
}

void KPPopupMenuBaseView::initWithSuperView(platform::View* superView, int orientation)
{
    m_interfaceOrientation = orientation;
    m_superView = superView;

    setFrame(dimmingRect());
    setBackgroundColor(Qt::black);
    setAlpha(0);

    KPPopupMenuBaseDataSource* dataSource = m_dataSource.get();
    // The height has to be known before createPopupMenuOverlay runs, since hiddenOverlayRect
    // builds the container's frame from it; without a data source the container is 0 high.
    m_popupMenuOverlayHeight = dataSource ? dataSource->caluOverlayHeight() : 0;

    if (superView)
        superView->addSubview(this);
    // Added after the dimming layer, so the container lies above it, and before the content, which
    // needs the container to go into.
    createPopupMenuOverlay();
    // The weak reference is read again, as the data source may have gone during the calls since
    // the first read.
    if ((dataSource = m_dataSource.get()))
        dataSource->createPopupMenuContent();

    m_tapGesture = new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { hide(); });
    addGestureRecognizer(m_tapGesture);
}

void KPPopupMenuBaseView::createPopupMenuOverlay()
{
    auto* overlay = new platform::View(QRectF());
    overlay->setBackgroundColor(QColor());
    overlay->setFrame(hiddenOverlayRect());
    m_popupMenuOverlay = overlay;
    if (m_superView)
        m_superView->addSubview(overlay);
}

bool KPPopupMenuBaseView::isPortrait() const
{
    return m_interfaceOrientation == kOrientationPortrait || m_interfaceOrientation == kOrientationPortraitUpsideDown;
}

QRectF KPPopupMenuBaseView::dimmingRect() const
{
    // Landscape swaps the sides: a covered view of 320 by 480 gives a layer 480 wide and 320 high.
    // A covered view that has gone counts as empty.
    const QSizeF size = m_superView ? m_superView->frame().size() : QSizeF();
    // The layer covers the view from its own top left corner, in either orientation.
    return isPortrait() ? QRectF(0, 0, size.width(), size.height()) : QRectF(0, 0, size.height(), size.width());
}

QRectF KPPopupMenuBaseView::hiddenOverlayRect() const
{
    // The container waits just below the bottom edge: for a 320 by 480 view and a height of 200 it
    // starts at y = 480 in portrait and at y = 320 in landscape.
    const QSizeF size = m_superView ? m_superView->frame().size() : QSizeF();
    const double h = m_popupMenuOverlayHeight;
    return isPortrait() ? QRectF(0, size.height(), size.width(), h) : QRectF(0, size.width(), size.height(), h);
}

QRectF KPPopupMenuBaseView::shownOverlayRect() const
{
    // Raised by its own height from the hidden place: with the same numbers y is 480 - 200 = 280
    // in portrait and 320 - 200 = 120 in landscape.
    const QSizeF size = m_superView ? m_superView->frame().size() : QSizeF();
    const double h = m_popupMenuOverlayHeight;
    return isPortrait() ? QRectF(0, size.height() - h, size.width(), h)
                        : QRectF(0, size.width() - h, size.height(), h);
}

void KPPopupMenuBaseView::show()
{
    const QPointer<platform::View> overlay = m_popupMenuOverlay;
    const QRectF shown = shownOverlayRect();
    platform::View::animate(kSlideSeconds, [this, overlay, shown] {
        setAlpha(kDimmedAlpha);
        if (overlay)
            overlay->setFrame(shown);
    });
}

void KPPopupMenuBaseView::hide()
{
    const QPointer<platform::View> overlay = m_popupMenuOverlay;
    const QRectF hidden = hiddenOverlayRect();
    const QPointer<KPPopupMenuBaseView> self(this);
    platform::View::animate(
        kSlideSeconds,
        [this, overlay, hidden] {
            if (overlay)
                overlay->setFrame(hidden);
            setAlpha(0);
        },
        [self, overlay](bool finished) {
            // An unfinished animation means another one took over, so the sheet must stay in place
            // for it.
            if (!finished || !self)
                return;
            if (overlay)
                overlay->removeFromSuperview();
            self->removeFromSuperview();
            // The delegate hears this after both views are out; it may delete the popup in
            // response, which is why self is tested once more below.
            if (KPPopupMenuBaseDelegate* delegate = self->m_delegate.get())
                delegate->hidePopupMenu();
            // Deferred, so the popup is not destroyed inside its own callback; its destructor then
            // deletes the container.
            if (self)
                self->deleteLater();
        });
}

platform::View* KPPopupMenuBaseView::hitTest(const QPointF& point)
{
    platform::View* hit = platform::View::hitTest(point);
    // The container's frame is in the covered view's coordinates while point is in the popup's,
    // hence the conversion before the test. Hits on something other than the layer itself pass
    // through unchanged.
    if (hit == this && m_popupMenuOverlay && m_superView
        && m_popupMenuOverlay->frame().contains(convertPointToView(point, m_superView)))
        return nullptr;
    return hit;
}

#include "moc_KPPopupMenuBaseView.cpp"
