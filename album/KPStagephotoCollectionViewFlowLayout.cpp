/*
 * Fixes the inherited layout's item size at 93 points square, matching the strip height set by
 * KPStagephotoCollectionView, so one row fits exactly.
 */
#include "album/KPStagephotoCollectionViewFlowLayout.h"

KPStagephotoCollectionViewFlowLayout::KPStagephotoCollectionViewFlowLayout(QObject* parent)
    : KPCollectionViewFlowLayout(parent)
{
    setItemSize(QSizeF(93, 93));
}

#include "moc_KPStagephotoCollectionViewFlowLayout.cpp"
