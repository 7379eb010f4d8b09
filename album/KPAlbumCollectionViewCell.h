#pragma once
// The base of the cells of the album page's strips: a poster view filling the cell
// and updateData() with the item shown (records held in a QVariant); a cell ignores
// an item of another kind. Owned by its strip; main thread.

#include "platform/ui/CollectionViewCell.h"

#include <QVariant>

class KPAlbumPosterView;


class KPAlbumCollectionViewCell : public platform::CollectionViewCell {
    Q_OBJECT
public:
    explicit KPAlbumCollectionViewCell(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    virtual void updateData(const QVariant& item);

    [[nodiscard]] KPAlbumPosterView* posterView() const { return m_posterView; }
    [[nodiscard]] const QVariant& item() const { return m_item; }

    void layoutSubviews() override;

protected:
    void setItem(const QVariant& item) { m_item = item; }

private:
    KPAlbumPosterView* m_posterView = nullptr;
    QVariant m_item;
};
