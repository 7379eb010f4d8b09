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

#include "platform/ui/views/ImageView.h"

#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

struct KPAlbumModel;
struct KPVideoCommoditiesReturnModel;
class KPAlbumControl;

namespace platform {
class Button;
class Control;
}  // namespace platform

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
    // Elements of the purchase and play bar.
    enum PurchaseBtnStyle : int {
        StyleExchange = 1,           // left, active: the coin exchange
        StyleVip = 2,                // right, active: the membership
        StyleVipInactive = 3,        // right, inactive
        StyleFull = 4,               // full width, active: the membership
        StyleMemberStrip = 5,        // the strip "您已经开通会员"
        StyleExchangedStrip = 6,     // the strip "您已经兑换本片"
        StyleExchangedInactive = 7,  // left, inactive
        StylePlay = 8,               // full width: play, the rights check decides
        StyleRetry = 9,              // full width: ask the store again
    };
    // A membership with no more than this left is offered its renewal (ms).
    static constexpr double kRenewalWindowMs = 259200000;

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

    // The purchase and play bar for a store answer (a view, possibly a strip at the
    // page's foot); fills the control's moviePurchaseUIModel.
    [[nodiscard]] platform::View* purchaseBtnByModel(const KPVideoCommoditiesReturnModel& commodities);
    // The bar offering to ask the store again.
    [[nodiscard]] platform::View* purchaseRetryBar();
    // Whether bar says the film or the membership is held: a strip, or the buttons
    // built beside what is held (the exchanged film's, the renewal's).
    [[nodiscard]] static bool isHeldStrip(const platform::View* bar);
    // Puts the retry of the store's answer on a held bar (once): on a strip beside its
    // text, on a bar of buttons in a line above them.
    void offerRetryOnStrip(platform::View* strip);
    [[nodiscard]] platform::Button* purchaseBtnConstructWithStyle(int style, const QString& title,
                                                                  const QString& subTitle);
    void constructPurchasedView(int style, platform::View* container);
    [[nodiscard]] static QRectF btnRectWithStyle(int style);
    [[nodiscard]] std::function<void(platform::Control*)> selectorWithStyle(int style);
    // Rebuilds the bar from a fresh answer of the store; with play, plays the feature.
    void refreshPurchaseBtn(bool play);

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
    // key -> "第N集". A damaged file is set aside when it is read; one that cannot be
    // opened is left as it is and not written.
    [[nodiscard]] static QString episodeMemoryPath();

private:
    void fitDetails();
    [[nodiscard]] platform::View* purchaseContainer();
    void addButton(platform::View* container, int style, const QString& title, const QString& subTitle = {});
    void offerRetryAboveBar(platform::View* bar);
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
