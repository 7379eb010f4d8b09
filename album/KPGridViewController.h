#pragma once
// The page "剧照": every still of an album as a square thumbnail in a vertical grid,
// three to a row on a phone; a tap opens the photo browser at that still over this
// page. It shows the album page's stills as they are each time it asks (it makes no
// request of its own, except for the further pages of a stills reply that pages, as
// the grid nears its end). Pushed by the album page's logic object, which it refers
// to weakly; the album page below keeps it alive. Main thread.

#include "album/KPAlbumControl.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/CollectionView.h"
#include "platform/ui/lists/CollectionViewDataSource.h"
#include "platform/ui/lists/CollectionViewDelegate.h"

#include <QPointer>

class KPGridViewController : public KPViewController,
                             public platform::CollectionViewDataSource,
                             public platform::CollectionViewDelegate {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "GridPhotoView";
    static constexpr char kTitle[] = "剧照";
    static constexpr char kPlaceholder[] = "placeholder_95_95@2x";
    // Rows from the end at which the next page of stills is asked for.
    static constexpr double kNextPageMargin = 2 * (96 + 8);

    explicit KPGridViewController(KPAlbumControl* control, QObject* parent = nullptr);
    ~KPGridViewController() override;

    [[nodiscard]] KPAlbumControl* control() const { return m_control; }
    [[nodiscard]] platform::CollectionView* collectionView() const { return m_collectionView; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // CollectionViewDataSource
    int numberOfSectionsInCollectionView(platform::CollectionView* collectionView) override;
    int numberOfItemsInSection(platform::CollectionView* collectionView, int section) override;
    platform::CollectionViewCell* cellForItemAtIndexPath(platform::CollectionView* collectionView,
                                                         const platform::IndexPath& indexPath) override;
    // CollectionViewDelegate
    void didSelectItemAtIndexPath(platform::CollectionView* collectionView,
                                  const platform::IndexPath& indexPath) override;
    void scrollViewDidScroll(platform::ScrollView* scrollView) override;

private:
    void loadNextPageIfNear();

    QPointer<KPAlbumControl> m_control;
    QPointer<platform::CollectionView> m_collectionView;
};
