/*
 * Wraps a my-films strip in a plain view that acts as the strip's delegate and gives it its frame
 * at each layout. The shelf record kept here is not passed on to the strip.
 */
#include "catalogue/KPHeaderCollectionView.h"

#include "catalogue/KPCatalogueCells.h"
#include "catalogue/KPMyMoviesCollectionView.h"
#include "common/KPCollectionViewFlowLayout.h"

KPHeaderCollectionView::KPHeaderCollectionView(const QRectF& frame, platform::View* superview)
    : platform::View(frame, superview)
{
    // Built first because the strip's constructor takes it.
    m_flowLayout = new KPMyMoviesCollectionViewFlowLayout();
    KPCatalogueCells::registerClasses();
    m_strip = new KPMyMoviesCollectionView(QRectF(), m_flowLayout, QStringLiteral("KPMyMoviesCollectionViewCell"),
                                           QStringLiteral("KPMyMoviesCollectionViewCell"), this);
    m_strip->setBackgroundColor(QColor());
    m_strip->setDelegate(this);
}

void KPHeaderCollectionView::layoutSubviews()
{
    platform::View::layoutSubviews();
    m_strip->setFrame(QRectF(0, 28, bounds().width(), 150));
}

#include "moc_KPHeaderCollectionView.cpp"
