#pragma once
// A scroll view of items placed by a flow layout. Only items in view have cells; cells
// and supplementary views are made from registered classes and reused by identifier.
// The collection view owns its cells and its layout.
// Differences from the phone: batch updates and item moves are not animated.

#include "platform/ui/lists/CollectionViewDelegate.h"
#include "platform/ui/lists/CollectionViewFlowLayout.h"
#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/lists/ReuseQueue.h"
#include "platform/ui/lists/ScrollView.h"

#include <QHash>
#include <QMap>

#include <functional>
#include <optional>

namespace platform {

class CollectionReusableView;
class CollectionViewCell;
class CollectionViewDataSource;
class CollectionViewDelegate;

class CollectionView : public ScrollView {
    Q_OBJECT
public:
    enum class ScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };
    using CellFactory = std::function<CollectionViewCell*()>;
    using SupplementaryFactory = std::function<CollectionReusableView*()>;

    // Takes ownership of layout (a default flow layout when null).
    explicit CollectionView(const QRectF& frame = QRectF(), CollectionViewFlowLayout* layout = nullptr,
                            View* superview = nullptr);
    ~CollectionView() override;

    [[nodiscard]] CollectionViewFlowLayout* collectionViewLayout() const { return m_layout; }
    void setCollectionViewLayout(CollectionViewFlowLayout* layout);

    [[nodiscard]] virtual CollectionViewDataSource* dataSource() const { return m_dataSource; }
    virtual void setDataSource(CollectionViewDataSource* dataSource);
    [[nodiscard]] CollectionViewDelegate* delegate() const override;
    void setDelegate(ScrollViewDelegate* delegate) override;

    void registerClass(const QString& reuseIdentifier, CellFactory factory);
    template <class Cell>
    void registerClass(const QString& reuseIdentifier)
    {
        registerClass(reuseIdentifier, [] { return new Cell(); });
    }
    void registerSupplementaryClass(CollectionViewLayoutAttributes::Kind kind, const QString& reuseIdentifier,
                                    SupplementaryFactory factory);
    // A queued or new cell of a registered class; null (and a warning) when the
    // identifier has no class.
    [[nodiscard]] CollectionViewCell* dequeueReusableCell(const QString& reuseIdentifier,
                                                          const IndexPath& indexPath);
    [[nodiscard]] CollectionReusableView* dequeueReusableSupplementaryView(CollectionViewLayoutAttributes::Kind kind,
                                                                           const QString& reuseIdentifier,
                                                                           const IndexPath& indexPath);

    void reloadData();
    void reloadSections(const QList<int>& sections);
    void reloadItems(const QList<IndexPath>& indexPaths);
    void insertItems(const QList<IndexPath>& indexPaths);
    void deleteItems(const QList<IndexPath>& indexPaths);
    void performBatchUpdates(const std::function<void()>& updates, const std::function<void(bool)>& completion = {});

    [[nodiscard]] int numberOfSections() const;
    [[nodiscard]] int numberOfItemsInSection(int section) const;
    [[nodiscard]] CollectionViewCell* cellForItemAtIndexPath(const IndexPath& indexPath) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    [[nodiscard]] std::optional<IndexPath> indexPathForItemAtPoint(const QPointF& point) const;
    [[nodiscard]] QList<CollectionViewCell*> visibleCells() const;
    [[nodiscard]] QList<IndexPath> indexPathsForVisibleItems() const;
    [[nodiscard]] std::optional<CollectionViewLayoutAttributes>
    layoutAttributesForItemAtIndexPath(const IndexPath& indexPath) const;
    void scrollToItemAtIndexPath(const IndexPath& indexPath, ScrollPosition position, bool animated);

    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool on) { m_allowsSelection = on; }
    [[nodiscard]] bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool on) { m_allowsMultipleSelection = on; }
    [[nodiscard]] QList<IndexPath> indexPathsForSelectedItems() const { return m_selected; }
    void selectItemAtIndexPath(const IndexPath& indexPath, bool animated, ScrollPosition position);
    void deselectItemAtIndexPath(const IndexPath& indexPath, bool animated);

    [[nodiscard]] View* backgroundView() const { return m_backgroundView; }
    void setBackgroundView(View* view);

    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override;

private:
    void layoutItems();
    void enqueue(CollectionReusableView* view, bool isCell);
    void removeAllVisible();
    void ensureLayout();
    // Asks the layout for the sizes still at the estimate up to along and through,
    // starting over when the delegate reloads meanwhile, and follows the content size.
    void measureItemsThrough(double along, const IndexPath& through = IndexPath(-1, -1));

    CollectionViewFlowLayout* m_layout = nullptr;
    CollectionViewDataSource* m_dataSource = nullptr;
    CollectionViewDelegate* m_collectionDelegate = nullptr;
    QHash<QString, CellFactory> m_factories;
    QHash<QString, SupplementaryFactory> m_supplementaryFactories;  // key: kind + identifier
    // Holds every view a pass lets go of; trimmed to a few spares when the pass ends.
    ReuseQueue<CollectionReusableView> m_reuseQueue{ReuseQueue<CollectionReusableView>::kUnbounded};
    QMap<IndexPath, CollectionViewCell*> m_visibleCells;
    QHash<QString, CollectionReusableView*> m_visibleSupplementary;  // key: kind + section
    QList<int> m_itemCounts;
    bool m_countsValid = false;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    QList<IndexPath> m_selected;
    std::optional<IndexPath> m_touchItem;
    QPointer<View> m_backgroundView;
    bool m_inLayout = false;
};

}  // namespace platform
