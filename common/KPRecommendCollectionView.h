#pragma once
// A horizontal strip of pictures that is its own data source: it is given a list of
// items, makes one cell per item from a cell class named by text, hands every cell the
// home controller and lets it fill itself. The base of the home strips and of the
// album page's strips. Owned by its superview; main thread.

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewDelegate.h"

#include <QPointer>
#include <QVariantList>

class KPStripController;

class KPRecommendCollectionView : public platform::CollectionView,
                                  public platform::CollectionViewDataSource,
                                  public platform::CollectionViewDelegate {
    Q_OBJECT
public:
    // Registers the class of that name (KPClassRegistry) for cells under identifier;
    // name and identifier are independent. Takes ownership of layout.
    KPRecommendCollectionView(const QRectF& frame, platform::CollectionViewFlowLayout* layout,
                              const QString& className, const QString& identifier,
                              platform::View* superview = nullptr);
    // Registers nothing.
    explicit KPRecommendCollectionView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] KPStripController* recommendController() const;
    void setRecommendController(KPStripController* controller);
    [[nodiscard]] const QString& identifier() const { return m_identifier; }
    [[nodiscard]] const QVariantList& itemsArray() const { return m_itemsArray; }

    // Keeps items, reloads and returns to the first item, unless items is the very
    // list already held.
    void setCollectionArray(const QVariantList& items);
    // Scrolls to the first item (the offset of the left inset) without animation.
    void scrollToStart();

    // A strip resting at its start stays there when its inset changes.
    void setContentInset(const platform::EdgeInsets& inset) override;

    using platform::CollectionView::numberOfItemsInSection;
    int numberOfSectionsInCollectionView(platform::CollectionView* collectionView) override;
    int numberOfItemsInSection(platform::CollectionView* collectionView, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                         const platform::IndexPath& indexPath) override;

protected:
    // A cell under identifier with the home controller handed over; null when none.
    [[nodiscard]] platform::CollectionViewCell* dequeueCell(const platform::IndexPath& indexPath);

private:
    void setUp();

    QPointer<KPStripController> m_recommendController;
    QString m_identifier;
    QVariantList m_itemsArray;
};
