#pragma once
// The horizontal poster strip inside the album page's sections: its own data source
// and delegate, one cell of the class named at creation per item (records held in
// QVariants), and a tapped poster reported to aDelegate. Owned by its section; main
// thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewDataSource.h"
#include "platform/ui/CollectionViewDelegate.h"

#include <QVariantList>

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

class KPAlbumCommonView : public platform::CollectionView,
                          public platform::CollectionViewDataSource,
                          public platform::CollectionViewDelegate {
    Q_OBJECT
public:
    // The layout of the posters (93 x 150): horizontal, 7 apart, 3.5 at each end.
    [[nodiscard]] static platform::CollectionViewFlowLayout* posterLayout();
    // The layout of the stills' squares (93 x 93), otherwise the same.
    [[nodiscard]] static platform::CollectionViewFlowLayout* stillsLayout();

    // cellClassName: "KPStarCollectionViewCell", "KPSeriesCollectionViewCell",
    // "KPRecommendCollectionViewCell" or "KPStagephotoCollectionViewCell". Takes the
    // layout.
    KPAlbumCommonView(const QRectF& frame, platform::CollectionViewFlowLayout* layout, const QString& cellClassName,
                      const QString& identifier, platform::View* superview = nullptr);

    // Shows the list, reloading unless it is the very list shown already.
    void setCollectionArray(const QVariantList& items);
    [[nodiscard]] const QVariantList& collectionArray() const { return m_items; }
    [[nodiscard]] QString cellClassName() const { return m_cellClassName; }

    [[nodiscard]] KPAlbumCommonViewDelegate* aDelegate() const { return m_aDelegate.get(); }
    void setADelegate(KPAlbumCommonViewDelegate* delegate) { m_aDelegate.reset(delegate); }

    int numberOfItemsInSection(platform::CollectionView* collectionView, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                         const platform::IndexPath& indexPath) override;
    void didSelectItemAtIndexPath(platform::CollectionView* collectionView,
                                  const platform::IndexPath& indexPath) override;

private:
    KPWeakDelegate<KPAlbumCommonViewDelegate> m_aDelegate;
    QVariantList m_items;
    QString m_cellClassName;
    QString m_identifier;
};
