/*
 * Base of the strip cells, holding the controller through a QPointer that turns null when the
 * controller is destroyed, so subclasses must test it at each use.
 */
#include "common/KPCollectionViewCell.h"

#include "common/KPStripController.h"

KPCollectionViewCell::KPCollectionViewCell(const QRectF& frame, platform::View* superview)
    : platform::CollectionViewCell(frame, superview)
{
}

KPStripController* KPCollectionViewCell::recommendController() const
{
    return m_recommendController;
}

void KPCollectionViewCell::setRecommendController(KPStripController* controller)
{
    m_recommendController = controller;
}

void KPCollectionViewCell::updateData(const QVariant&) {}

#include "moc_KPCollectionViewCell.cpp"
