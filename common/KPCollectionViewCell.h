#pragma once
// The base of the strip cells: it holds the home controller its strip hands it (or
// none, and then its taps report nothing) and fills itself from an item. Owned by its
// strip; main thread.

#include "platform/ui/lists/CollectionViewCell.h"

#include <QPointer>
#include <QVariant>

class KPStripController;

class KPCollectionViewCell : public platform::CollectionViewCell {
    Q_OBJECT
public:
    explicit KPCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] KPStripController* recommendController() const;
    void setRecommendController(KPStripController* controller);

    // Fills the cell from an item; the base shows nothing and ignores it.
    virtual void updateData(const QVariant& item);

private:
    QPointer<KPStripController> m_recommendController;
};
