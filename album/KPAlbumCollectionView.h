#pragma once
// A titled section of the album page's body holding one poster strip (related stars,
// series or related albums): a small grey title, the strip of 155 points and a thin
// line under the section. 0 high, title hidden, until it gets a non-empty list.
// Owned by the body; main thread.

#include "platform/ui/views/View.h"

#include <QVariantList>

namespace platform {
class Label;
}  // namespace platform

class KPAlbumCommonView;
class KPAlbumCommonViewDelegate;

class KPAlbumCollectionView : public platform::View {
    Q_OBJECT
public:
    // cellClassString names the strip's cell class (see KPAlbumCommonView).
    KPAlbumCollectionView(const QRectF& frame, const QString& cellClassString, const QString& titleName,
                          KPAlbumCommonViewDelegate* delegate, platform::View* superview = nullptr);

    // A non-empty list fills the strip and lays the section out; anything else
    // changes nothing.
    virtual void updateViewWithModel(const QVariantList& items);

    [[nodiscard]] platform::Label* titleLabel() const { return m_titleLabel; }
    [[nodiscard]] KPAlbumCommonView* collectionView() const { return m_collectionView; }

    void drawRect(QPainter* painter, const QRectF& rect) override;

protected:
    // For the stills section, which builds the same parts with its own layout.
    struct StillsTag {};
    KPAlbumCollectionView(StillsTag, const QRectF& frame, const QString& cellClassString, const QString& titleName,
                          KPAlbumCommonViewDelegate* delegate, platform::View* superview);
    // Shows the title and fills the strip; returns the title's bottom.
    double fill(const QVariantList& items);

private:
    void build(const QString& cellClassString, const QString& titleName, KPAlbumCommonViewDelegate* delegate,
               bool stills);

    platform::Label* m_titleLabel = nullptr;
    KPAlbumCommonView* m_collectionView = nullptr;
};
