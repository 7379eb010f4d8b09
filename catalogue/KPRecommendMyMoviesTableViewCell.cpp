/*
 * Fills a home row from a shelf record: the same groups go to the strip of posters and to the
 * headers above it. The headers view is also the strip's delegate, which is how it hears of
 * scrolling. Each fill hands over the controller and the groups, reloads, and then puts the strip
 * back at its start.
 */
#include "catalogue/KPRecommendMyMoviesTableViewCell.h"

#include "catalogue/KPCatalogueCells.h"
#include "catalogue/KPRecommendController.h"

#include "catalogue/KPMyMoviesCollectionView.h"
#include "catalogue/KPSectionHeadersView.h"
#include "common/KPCollectionViewFlowLayout.h"
#include "service/KPVariantList.h"

KPRecommendMyMoviesTableViewCell::KPRecommendMyMoviesTableViewCell(CellStyle style, const QString& reuseIdentifier)
    : KPRecommendTableViewCell(style, reuseIdentifier)
{
    m_flowLayout = new KPMyMoviesCollectionViewFlowLayout();
    // Runs before the strip is made, because the strip names its cell class by string.
    KPCatalogueCells::registerClasses();
    m_strip = new KPMyMoviesCollectionView(QRectF(), m_flowLayout, QStringLiteral("KPMyMoviesCollectionViewCell"),
                                           QStringLiteral("KPMyMoviesCollectionViewCell"));
    m_strip->setBackgroundColor(QColor());
    contentView()->addSubview(m_strip);
    m_headersView = new KPSectionHeadersView(QRectF(), contentView());
    m_strip->setDelegate(m_headersView);
}

// The base version is not called, so no section is stored here and the inherited more button
// reports a null section, which the controller takes as the shelf.
void KPRecommendMyMoviesTableViewCell::updateViewWithModel(const QVariant& item)
{
    const auto* shelf = KPVariantList::as<KPMyMovieListModel>(item);
    if (!shelf)
        return;
    m_myMovieListModel = *shelf;
    setSectionTitle(shelf->name);
    // A shelf without groups becomes an empty set, which replaces the groups of an earlier fill in
    // a reused row.
    const KPMyMoviesDic groups = shelf->myMoviesDic.value_or(KPMyMoviesDic());
    m_strip->setRecommendController(recommendController());
    m_strip->setCollectionDic(groups);
    m_headersView->setSectionDictionary(groups);
    m_strip->reloadData();
    // The start is -7.5, not 0, because of the 7.5-point left inset set in layoutSubviews.
    if (m_strip->contentOffset().x() != -7.5)
        m_strip->setContentOffset(QPointF(-7.5, m_strip->contentOffset().y()), false);
}

void KPRecommendMyMoviesTableViewCell::layoutSubviews()
{
    KPRecommendTableViewCell::layoutSubviews();
    m_strip->setFrame(QRectF(0, 74, bounds().width(), 150));
    m_strip->setContentInset(platform::EdgeInsets{0, 7.5, 0, 7.5});
    m_headersView->setFrame(QRectF(0, 52, bounds().width(), 20));
}

#include "moc_KPRecommendMyMoviesTableViewCell.cpp"
