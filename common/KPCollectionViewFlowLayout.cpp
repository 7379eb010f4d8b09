/*
 * Sets up horizontal strips: the base constructor fixes direction and spacing, then each subclass
 * adds only its item size.
 */
#include "common/KPCollectionViewFlowLayout.h"

KPCollectionViewFlowLayout::KPCollectionViewFlowLayout(QObject* parent) : platform::CollectionViewFlowLayout(parent)
{
    setScrollDirection(ScrollDirection::Horizontal);
    setMinimumLineSpacing(7);
    // Half the item gap at each end makes neighbouring sections meet with the usual 7 points.
    // Three 93-point items take 3.5 + 93 + 7 + 93 + 7 + 93 + 3.5 = 300.
    setSectionInset(platform::EdgeInsets{0, 3.5, 0, 3.5});
}

KPCommonCollectionViewFlowLayout::KPCommonCollectionViewFlowLayout(QObject* parent)
    : KPCollectionViewFlowLayout(parent)
{
    setItemSize(QSizeF(93, 150));
}

KPSpecialTopicCollectionViewFlowLayout::KPSpecialTopicCollectionViewFlowLayout(QObject* parent)
    : KPCollectionViewFlowLayout(parent)
{
    setItemSize(QSizeF(143, 170));
}

KPMyMoviesCollectionViewFlowLayout::KPMyMoviesCollectionViewFlowLayout(QObject* parent)
    : KPCollectionViewFlowLayout(parent)
{
    setItemSize(QSizeF(93, 150));
}

#include "moc_KPCollectionViewFlowLayout.cpp"
