#pragma once
// The album page of one film or series: the album's picture full screen behind a
// see-through bar, the body sliding up over it in the album scroll view (a blurred
// copy of the picture and the bar's darkness fading in as it rises), the follow
// button above the body and the purchase and play bar near the bottom. Opened with
// an album record (shown at once) or an album id (fetched). Its logic object does
// all loading and answers every tap. Pushed on the navigation stack; main thread.

#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPFollowButton.h"
#include "ui/KPNavigationBarView.h"
#include "ui/KPViewController.h"

#include "platform/ui/ImageView.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

struct KPAlbumModel;
class KPAlbumControl;

class KPAlbumViewController : public KPViewController {
    Q_OBJECT
public:
    // What to do with the purchase bar when the page next comes on screen.
    enum PurchaseRefeshType : int {
        RefreshNothing = 0,
        RefreshBar = 1,         // rebuild it
        RefreshBarAndPlay = 2,  // rebuild it and play the feature at once
        RefreshAfterCoins = 3,  // once fully on screen, offer the exchange again
    };

    // A KPAlbumModel or an album id (text); anything else gives a page that loads nothing.
    explicit KPAlbumViewController(const QVariant& dataSource, QObject* parent = nullptr);
    explicit KPAlbumViewController(const KPAlbumModel& album, QObject* parent = nullptr);
    explicit KPAlbumViewController(const QString& albumId, QObject* parent = nullptr);
    ~KPAlbumViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void createEffectsImageView();
    // Shows a record in the body (the album, stills, series or related albums),
    // stretches the body to reach at least one scroll-view height below its top and
    // sets the scroll content to it.
    template <class Record>
    void configViewWithDataSource(const Record& record);
    void configViewWithDataSource(const QVariant& record);

    [[nodiscard]] KPAlbumControl* control() const { return m_control; }
    [[nodiscard]] KPNavigationBarView* navBarView() const { return m_navBarView; }
    [[nodiscard]] KPAlbumScrollView* scrollView() const { return m_scrollView; }
    [[nodiscard]] KPAlbumDetailsView* detailsView() const { return m_detailsView; }
    [[nodiscard]] KPFollowButton* followBtn() const { return m_followBtn; }
    [[nodiscard]] platform::ImageView* backgroundPhotoView() const { return m_backgroundPhotoView; }
    [[nodiscard]] platform::ImageView* backgroundPhotoWithImageEffects() const
    {
        return m_backgroundPhotoWithImageEffects;
    }
    [[nodiscard]] platform::View* purchaseBtnView() const { return m_purchaseBtnView; }
    void setPurchaseBtnView(platform::View* view) { m_purchaseBtnView = view; }
    [[nodiscard]] int purchaseRefeshType() const { return m_purchaseRefeshType; }
    void setPurchaseRefeshType(int type) { m_purchaseRefeshType = type; }
    // The least bottom of the body: its top plus one scroll-view height.
    [[nodiscard]] double minimumDetailsBottom() const { return m_minimumDetailsBottom; }

    // The episode memory: "tvseries.plist" in the documents' TVSeries folder, album
    // key -> "第N集".
    [[nodiscard]] static QString episodeMemoryPath();

private:
    void fitDetails();
    void showRememberedEpisode();

    KPAlbumControl* m_control = nullptr;
    QPointer<KPNavigationBarView> m_navBarView;
    QPointer<KPAlbumScrollView> m_scrollView;
    QPointer<KPAlbumDetailsView> m_detailsView;
    QPointer<KPFollowButton> m_followBtn;
    QPointer<platform::ImageView> m_backgroundPhotoView;
    QPointer<platform::ImageView> m_backgroundPhotoWithImageEffects;
    QPointer<platform::View> m_purchaseBtnView;
    int m_purchaseRefeshType = RefreshNothing;
    double m_minimumDetailsBottom = 0;
};

template <class Record>
void KPAlbumViewController::configViewWithDataSource(const Record& record)
{
    if (!m_detailsView)
        return;
    m_detailsView->configViewWithDataSource(record);
    fitDetails();
}
