/*
 * Lays out a titled section around a horizontal poster strip and sizes itself to fit. Construction
 * builds the title and the strip without a size; the first non-empty list fills them, places the
 * strip under the title and sets the section's height. The separating line is then drawn from that
 * height, so a change of height needs a redraw.
 */
#include "album/KPAlbumCollectionView.h"

#include "album/KPAlbumCommonView.h"
#include "album/KPStagephotoCollectionViewFlowLayout.h"
#include "common/KPCollectionViewFlowLayout.h"

#include "platform/ui/text/Font.h"
#include "platform/ui/views/Label.h"

#include <QPainter>

namespace {

constexpr double kStripInset = 7.5;
constexpr double kPosterStripHeight = 155;

}  // namespace

KPAlbumCollectionView::KPAlbumCollectionView(const QRectF& frame, const QString& cellClassString,
                                             const QString& titleName, KPAlbumCommonViewDelegate* delegate,
                                             platform::View* superview)
    : platform::View(frame, superview)
{
    build(cellClassString, titleName, delegate, false);
}

// The tag serves to tell the two constructors apart; what differs is the layout class that build()
// picks.
KPAlbumCollectionView::KPAlbumCollectionView(StillsTag, const QRectF& frame, const QString& cellClassString,
                                             const QString& titleName, KPAlbumCommonViewDelegate* delegate,
                                             platform::View* superview)
    : platform::View(frame, superview)
{
    build(cellClassString, titleName, delegate, true);
}

void KPAlbumCollectionView::build(const QString& cellClassString, const QString& titleName,
                                  KPAlbumCommonViewDelegate* delegate, bool stills)
{
    setBackgroundColor(QColor());
    m_titleLabel = new platform::Label(QRectF(), this);
    m_titleLabel->setText(titleName);
    m_titleLabel->setFont(platform::Font::systemFont(13));
    m_titleLabel->setTextColor(QColor(203, 203, 203));
    m_titleLabel->setBackgroundColor(QColor());
    // Hidden until fill() shows it, so a section without items has no lone heading.
    m_titleLabel->setHidden(true);

    // The two layout classes are unrelated to the conditional operator, so one branch is cast to
    // the common base.
    platform::CollectionViewFlowLayout* layout = stills
        ? static_cast<platform::CollectionViewFlowLayout*>(new KPStagephotoCollectionViewFlowLayout())
        : new KPCommonCollectionViewFlowLayout();
    m_collectionView = new KPAlbumCommonView(QRectF(), layout, cellClassString,
                                             QStringLiteral("KPCommonCollectionViewCell"), this);
    m_collectionView->setADelegate(delegate);
    m_collectionView->setContentInset({0, kStripInset, 0, kStripInset});
}

// Leaves the strip's frame to the caller, who places it below the returned bottom; the title takes
// its height from the font.
double KPAlbumCollectionView::fill(const QVariantList& items)
{
    const double width = bounds().width();
    m_collectionView->setCollectionArray(items);
    m_titleLabel->setHidden(false);
    m_titleLabel->setFrame(QRectF(8, 0, width, platform::Font::lineHeight(m_titleLabel->font())));
    return m_titleLabel->frame().bottom();
}

void KPAlbumCollectionView::updateViewWithModel(const QVariantList& items)
{
    // An empty list leaves an earlier filling in place, title and height included.
    if (items.isEmpty())
        return;
    const double titleBottom = fill(items);
    // With a title 16 high the strip spans y 23 to 178 and the section becomes 188 high. Position
    // and width of the section stay as they were.
    m_collectionView->setFrame(QRectF(0, titleBottom + 7, bounds().width(), kPosterStripHeight));
    QRectF frame = this->frame();
    frame.setHeight(m_collectionView->frame().bottom() + 10);
    setFrame(frame);
    setNeedsDisplay();
}

void KPAlbumCollectionView::drawRect(QPainter* painter, const QRectF&)
{
    // Before the first filling the height may be 0, and the line would fall above the section.
    if (bounds().height() <= 0)
        return;
    // The line takes the lowest half point: at a height of 188 it runs from 187.5 to 188.
    painter->fillRect(QRectF(8, bounds().height() - 0.5, bounds().width(), 0.5), QColor(98, 86, 58));
}

#include "moc_KPAlbumCollectionView.cpp"
