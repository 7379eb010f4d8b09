#pragma once
// The horizontal poster strip inside the album page's sections: the catalogue's
// strip with the album page's cell classes, reporting a tapped poster to aDelegate.
// Owned by its section; main thread.

#include "common/KPRecommendCollectionView.h"
#include "ui/KPWeakDelegate.h"

class KPAlbumCommonView;

class KPAlbumCommonViewDelegate {
public:
    virtual ~KPAlbumCommonViewDelegate() = default;
    // A poster was tapped: section 0, item = its place in the strip's list.
    virtual void KPCollectionView_didSelectItemAtIndexPath(KPAlbumCommonView* collectionView,
                                                           const platform::IndexPath& indexPath) = 0;
    // The stills section's more button; the default does nothing.
    virtual void tapMoreAction();
};

class KPAlbumCommonView : public KPRecommendCollectionView {
    Q_OBJECT
public:
    // cellClassName: "KPStarCollectionViewCell", "KPSeriesCollectionViewCell",
    // "KPRecommendCollectionViewCell" or "KPStagephotoCollectionViewCell". Takes the
    // layout.
    KPAlbumCommonView(const QRectF& frame, platform::CollectionViewFlowLayout* layout, const QString& cellClassName,
                      const QString& identifier, platform::View* superview = nullptr);

    [[nodiscard]] const QString& cellClassName() const { return m_cellClassName; }
    [[nodiscard]] const QVariantList& collectionArray() const { return itemsArray(); }

    [[nodiscard]] KPAlbumCommonViewDelegate* aDelegate() const { return m_aDelegate.get(); }
    void setADelegate(KPAlbumCommonViewDelegate* delegate) { m_aDelegate.reset(delegate); }

    void didSelectItemAtIndexPath(platform::CollectionView* collectionView,
                                  const platform::IndexPath& indexPath) override;

    // Makes the album page's cell classes known by name; idempotent.
    static const QString& registerCellClasses(const QString& cellClassName);

private:
    KPWeakDelegate<KPAlbumCommonViewDelegate> m_aDelegate;
    QString m_cellClassName;
};
