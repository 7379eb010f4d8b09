/*
 * Adds a "more" button to the common album strip and lays out the section when stills arrive.
 * updateViewWithModel fills the inherited strip, places the button and the strip around the title,
 * and sizes the section to fit. A tap on the button goes to the delegate kept by the strip, so
 * this class stores none of its own.
 */
#include "album/KPStagephotoCollectionView.h"

#include "album/KPAlbumCommonView.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"

namespace {

constexpr double kStillsStripHeight = 93;

}  // namespace

KPStagephotoCollectionView::KPStagephotoCollectionView(const QRectF& frame, const QString& cellClassString,
                                                       const QString& titleName, KPAlbumCommonViewDelegate* delegate,
                                                       platform::View* superview)
    : KPAlbumCollectionView(StillsTag{}, frame, cellClassString, titleName, delegate, superview)
{
    m_moreBtn = new platform::Button(platform::Button::Type::Custom, this);
    m_moreBtn->setTitle(QStringLiteral("更多>"));
    m_moreBtn->setTitleFont(platform::Font::systemFont(13));
    m_moreBtn->setTitleColor(QColor(102, 102, 102));
    m_moreBtn->setBackgroundColor(QColor());
    m_moreBtn->setContentEdgeInsets({-2, 0, 0, 0});
    m_moreBtn->setHidden(true);
    m_moreBtn->addTarget(platform::ControlEventTouchUpInside,
                         [this](platform::Control* sender) { tapMoreAction(sender); }, this);
}

void KPStagephotoCollectionView::updateViewWithModel(const QVariantList& items)
{
    // An empty list returns before anything is touched, so stills and height from an earlier call
    // stay.
    if (items.isEmpty())
        return;
    const double width = bounds().width();
    m_moreBtn->setHidden(false);
    // fill returns the title's bottom edge, which the strip's place depends on, so it has to run
    // before the frames are set.
    const double titleBottom = fill(items);
    m_moreBtn->setFrame(QRectF(width - 46, 0, 46, 20));
    collectionView()->setFrame(QRectF(0, titleBottom + 7, width, kStillsStripHeight));
    QRectF frame = this->frame();
    // With a title bottom of 20 the strip runs from 27 to 120, and the 10 + 16 points of space
    // below make the section 146 high.
    frame.setHeight(collectionView()->frame().bottom() + 10 + 16);
    setFrame(frame);
    setNeedsDisplay();
}

void KPStagephotoCollectionView::tapMoreAction(platform::Control*)
{
    // The delegate is asked for on each tap, and without one the tap is dropped.
    if (KPAlbumCommonViewDelegate* delegate = collectionView()->aDelegate())
        delegate->tapMoreAction();
}

#include "moc_KPStagephotoCollectionView.cpp"
