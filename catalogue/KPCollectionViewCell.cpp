/*
 * Holds the controller given to a catalogue collection cell and gives updateData an empty body, so
 * the plain cell ignores whatever data it is handed.
 */
#include "catalogue/KPCollectionViewCell.h"

#include "catalogue/KPRecommendController.h"

KPCollectionViewCell::KPCollectionViewCell(const QRectF& frame, platform::View* superview)
    : platform::CollectionViewCell(frame, superview)
{
}

KPRecommendController* KPCollectionViewCell::recommendController() const
{
    return m_recommendController;
}

void KPCollectionViewCell::setRecommendController(KPRecommendController* controller)
{
    m_recommendController = controller;
}

void KPCollectionViewCell::updateData(const QVariant&) {}
