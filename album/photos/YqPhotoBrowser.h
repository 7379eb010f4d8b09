#pragma once
// The full-screen viewer of an album's stills: one photo per page of a horizontally
// paging scroll view with a 10-point black gap on either side, pages reused (at most
// two shown and two kept aside), at most three photos holding their pictures (the
// current one and its neighbours, which load once it has its picture). Over the
// photos lie the controls: the navigation bar (back button, "3/12" title), a caption
// bar per page and the status bar; they fade out 5 s after the last interaction or
// when a drag starts, and a single tap brings them back. A long press offers to save
// the photo to the device's photo album.
//
// Photos come from a delegate (held weakly), which also makes the caption bars and
// hears the back button. One browser serves one showing: shown inside a navigation
// controller of its own, presented modally; it refuses a second parent. It owns its
// pages, caption bars and overlays; on destruction it unloads the photos it loaded
// (other screens keep theirs). Main thread.

#include "album/photos/YqCaptionView.h"
#include "album/photos/YqPhoto.h"

#include "platform/foundation/Clock.h"
#include "platform/net/Error.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/ProgressHUD.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {
class Button;
class ImageView;
class LongPressGestureRecognizer;
class ScrollView;
class Toolbar;
}  // namespace platform

class YqPhotoBrowser;
class YqZoomingScrollView;

class YqPhotoBrowserDelegate {
public:
    virtual ~YqPhotoBrowserDelegate() = default;
    virtual quint64 numberOfPhotosInPhotoBrowser(YqPhotoBrowser* browser) = 0;
    // Null for an index without a photo.
    virtual std::shared_ptr<YqPhoto> photoBrowser_photoAtIndex(YqPhotoBrowser* browser, quint64 index) = 0;
    // The optional messages: an empty optional (or false) is a delegate that does not
    // answer, and the browser does what it does then.
    virtual std::optional<std::shared_ptr<YqPhoto>> photoBrowser_thumbPhotoAtIndex(YqPhotoBrowser* browser,
                                                                                  quint64 index);
    // A new bar, which the browser then owns.
    virtual std::optional<YqCaptionView*> photoBrowser_captionViewForPhotoAtIndex(YqPhotoBrowser* browser,
                                                                                 quint64 index);
    virtual std::optional<QString> photoBrowser_titleForPhotoAtIndex(YqPhotoBrowser* browser, quint64 index);
    virtual void photoBrowser_didDisplayPhotoAtIndex(YqPhotoBrowser* browser, quint64 index);
    // True when handled.
    virtual bool photoBrowser_actionButtonPressedForPhotoAtIndex(YqPhotoBrowser* browser, quint64 index);
    virtual std::optional<bool> photoBrowser_isPhotoSelectedAtIndex(YqPhotoBrowser* browser, quint64 index);
    virtual void photoBrowser_photoAtIndex_selectedChanged(YqPhotoBrowser* browser, quint64 index, bool selected);
    // True when handled (the delegate dismisses the browser).
    virtual bool photoBrowserDidFinishModalPresentation(YqPhotoBrowser* browser);
};

// Raised when a browser that has left a parent is given another.
class YqPhotoBrowserReuseError : public std::logic_error {
public:
    static constexpr char kName[] = "YqPhotoBrowser Instance Reuse";
    YqPhotoBrowserReuseError() : std::logic_error("YqPhotoBrowser instances cannot be reused.") {}
};

class YqPhotoBrowser : public platform::ViewController, public platform::ScrollViewDelegate {
    Q_OBJECT
public:
    static constexpr char kPageName[] = "PhotoBrowserView";
    static constexpr quint64 kNoIndex = std::numeric_limits<quint64>::max();
    static constexpr double kPadding = 10;
    static constexpr double kControlsAnimation = 0.35;
    // Texts of saving.
    static constexpr char kSaveTitle[] = "保存图片";
    static constexpr char kCancelTitle[] = "取消";
    static constexpr char kSavingText[] = "保存中";
    static constexpr char kSavedText[] = "已保存到系统相册";
    static constexpr char kSaveFailedTitle[] = "无法保存";
    // Access to the photo album refused; anything else that kept the still from it.
    static constexpr char kSaveFailedMessage[] = "请在iPhone的“设置-隐私-照片”选项中，允许栎川影院访问您的照片。";
    static constexpr char kWriteFailedMessage[] = "图片保存失败，请检查存储空间后重试。";
    static constexpr char kSaveFailedButton[] = "好";
    static constexpr int kActionSheetTag = 2000;

    explicit YqPhotoBrowser(YqPhotoBrowserDelegate* delegate = nullptr, QObject* parent = nullptr);
    // Photos given at once, asked for when the delegate does not answer.
    explicit YqPhotoBrowser(const QList<std::shared_ptr<YqPhoto>>& photos, QObject* parent = nullptr);
    ~YqPhotoBrowser() override;

    // --- Options ---
    [[nodiscard]] YqPhotoBrowserDelegate* delegate() const;
    void setDelegate(YqPhotoBrowserDelegate* delegate);
    [[nodiscard]] bool zoomPhotosToFill() const { return m_zoomPhotosToFill; }
    void setZoomPhotosToFill(bool on) { m_zoomPhotosToFill = on; }
    [[nodiscard]] bool displayNavArrows() const { return m_displayNavArrows; }
    void setDisplayNavArrows(bool on) { m_displayNavArrows = on; }
    [[nodiscard]] bool displayActionButton() const { return m_displayActionButton; }
    void setDisplayActionButton(bool on) { m_displayActionButton = on; }
    [[nodiscard]] bool displaySelectionButtons() const { return m_displaySelectionButtons; }
    void setDisplaySelectionButtons(bool on) { m_displaySelectionButtons = on; }
    [[nodiscard]] bool alwaysShowControls() const { return m_alwaysShowControls; }
    void setAlwaysShowControls(bool on) { m_alwaysShowControls = on; }
    [[nodiscard]] bool enableGrid() const { return m_enableGrid; }
    void setEnableGrid(bool on) { m_enableGrid = on; }
    [[nodiscard]] bool enableSwipeToDismiss() const { return m_enableSwipeToDismiss; }
    void setEnableSwipeToDismiss(bool on) { m_enableSwipeToDismiss = on; }
    // What a saved photo's file is named after (the film); made a safe name when saved.
    void setSavedPhotoTitle(const QString& title) { m_savedPhotoTitle = title; }
    [[nodiscard]] const QString& savedPhotoTitle() const { return m_savedPhotoTitle; }
    [[nodiscard]] bool startOnGrid() const { return m_startOnGrid; }
    void setStartOnGrid(bool on) { m_startOnGrid = on; }
    [[nodiscard]] bool wantsFullScreenLayout() const { return m_wantsFullScreenLayout; }
    void setWantsFullScreenLayout(bool on) { m_wantsFullScreenLayout = on; }
    // Seconds without interaction before the controls hide.
    [[nodiscard]] quint64 delayToHideElements() const { return m_delayToHideElements; }
    void setDelayToHideElements(quint64 seconds) { m_delayToHideElements = seconds; }

    // --- Photos ---
    // Asks the count again and refills the slots, keeping only the current photo's
    // picture; clamps the current index.
    void reloadData();
    [[nodiscard]] quint64 numberOfPhotos();
    [[nodiscard]] std::shared_ptr<YqPhoto> photoAtIndex(quint64 index);
    [[nodiscard]] std::shared_ptr<YqPhoto> thumbPhotoAtIndex(quint64 index);
    // The delegate's bar, else a plain one for a photo with a caption, else null. The
    // caller owns it.
    [[nodiscard]] YqCaptionView* captionViewForPhotoAtIndex(quint64 index);
    // The photo's picture, or null after starting its load.
    [[nodiscard]] QImage imageForPhoto(const std::shared_ptr<YqPhoto>& photo);
    [[nodiscard]] quint64 currentIndex() const { return m_currentPageIndex; }
    // Clamped into the photos; shown at once when the view is loaded.
    void setCurrentPhotoIndex(quint64 index);
    void setInitialPageIndex(quint64 index) { setCurrentPhotoIndex(index); }
    void showNextPhotoAnimated(bool animated);
    void showPreviousPhotoAnimated(bool animated);
    void gotoNextPage() { showNextPhotoAnimated(false); }
    void gotoPreviousPage() { showPreviousPhotoAnimated(false); }
    // Scrolls to the page (nothing beyond the count) and restarts the hiding timer.
    void jumpToPageAtIndex(quint64 index, bool animated);
    [[nodiscard]] bool photoIsSelectedAtIndex(quint64 index);
    void setPhotoSelected(bool selected, quint64 index);

    // --- Pages ---
    [[nodiscard]] const QList<YqZoomingScrollView*>& visiblePages() const { return m_visiblePages; }
    [[nodiscard]] int recycledPageCount() const { return int(m_recycledPages.size()); }
    [[nodiscard]] YqZoomingScrollView* pageDisplayedAtIndex(quint64 index) const;
    [[nodiscard]] YqZoomingScrollView* pageDisplayingPhoto(const YqPhoto* photo) const;
    [[nodiscard]] bool isDisplayingPageForIndex(quint64 index) const { return pageDisplayedAtIndex(index); }
    [[nodiscard]] platform::ScrollView* pagingScrollView() const { return m_pagingScrollView; }
    void tilePages();
    void didStartViewingPageAtIndex(quint64 index);
    void loadAdjacentPhotosIfNecessary(const std::shared_ptr<YqPhoto>& photo);
    void updateNavigation();

    // --- Geometry (integral) ---
    [[nodiscard]] QRectF frameForPagingScrollView() const;
    [[nodiscard]] QRectF frameForPageAtIndex(quint64 index) const;
    [[nodiscard]] QSizeF contentSizeForPagingScrollView();
    [[nodiscard]] QPointF contentOffsetForPageAtIndex(quint64 index) const;
    [[nodiscard]] QRectF frameForToolbar() const;
    [[nodiscard]] QRectF frameForCaptionView(YqCaptionView* captionView, quint64 index) const;
    [[nodiscard]] QRectF frameForSelectedButton(platform::View* button, quint64 index) const;

    // --- Controls ---
    void toggleControls();
    void hideControls();
    // Restarts the hiding timer while the controls are shown.
    void hideControlsAfterDelay();
    void cancelControlHiding();
    [[nodiscard]] bool areControlsHidden() const;
    void setControlsHidden(bool hidden, bool animated, bool permanent);
    // The back button (and the swipe, when on).
    void doneButtonPressed();
    void leftButtonClicked();
    void showGrid(bool animated) { Q_UNUSED(animated); }
    void hideGrid() {}
    void showGridAnimated() {}
    // Delayed calls aimed at the browser, all withdrawn together (a double tap takes
    // back a single tap's toggle; leaving the screen takes back everything).
    platform::Clock::Handle performAfterDelay(double seconds, std::function<void()> call);
    void cancelPreviousPerformRequests();
    [[nodiscard]] platform::Toolbar* toolbar() const { return m_toolbar; }
    [[nodiscard]] bool statusBarShouldBeHidden() const { return m_statusBarShouldBeHidden; }
    [[nodiscard]] bool leaveStatusBarAlone() const { return m_leaveStatusBarAlone; }
    [[nodiscard]] bool presentingViewControllerPrefersStatusBarHidden() const;
    [[nodiscard]] bool prefersStatusBarHidden() const override;

    // --- Actions and saving ---
    void longPressToDo(platform::LongPressGestureRecognizer* recognizer);
    void savePhoto();
    void actuallySavePhoto(const std::shared_ptr<YqPhoto>& photo);
    void imageDidFinishSaving(const platform::Error& error);
    void actionButtonPressed();
    void copyPhoto();
    void actuallyCopyPhoto(const std::shared_ptr<YqPhoto>& photo);
    [[nodiscard]] platform::ProgressHUD* progressHUD();
    void showProgressHUDWithMessage(const QString& message);
    void hideProgressHUD(bool animated);
    void showProgressHUDCompleteMessage(const QString& message);
    [[nodiscard]] platform::ActionSheet* actionsSheet() const { return m_actionsSheet; }

    // --- Life cycle ---
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void willMoveToParentViewController(platform::ViewController* parent) override;
    void didMoveToParentViewController(platform::ViewController* parent) override;
    void didReceiveMemoryWarning() override;
    void viewDidUnload() override;

    // ScrollViewDelegate (the paging scroll view)
    void scrollViewDidScroll(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(platform::ScrollView* scrollView) override;

private:
    void commonInit();
    void createLeftButton();
    void performLayout();
    void layoutVisiblePages();
    void configurePage(YqZoomingScrollView* page, quint64 index);
    void recyclePage(YqZoomingScrollView* page);
    void handleYqPhotoLoadingDidEndNotification(QObject* sender);
    void releaseAllUnderlyingPhotos(bool keepCurrent);
    void setNavBarAppearance(bool animated);
    void storePreviousNavBarAppearance();
    void restorePreviousNavBarAppearance(bool animated);
    void selectedButtonTapped(platform::Button* button);
    [[nodiscard]] bool isRootOfNavigation() const;

    YqPhotoBrowserDelegate* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;  // tracks a delegate that is a QObject
    bool m_delegateTracked = false;

    quint64 m_photoCount = kNoIndex;
    QList<std::shared_ptr<YqPhoto>> m_photos;
    QList<std::shared_ptr<YqPhoto>> m_thumbPhotos;
    QList<std::shared_ptr<YqPhoto>> m_depreciatedPhotoData;
    // Every photo this browser told to load, so that it unloads only its own.
    QList<std::weak_ptr<YqPhoto>> m_loadedPhotos;

    QPointer<platform::ScrollView> m_pagingScrollView;
    QList<YqZoomingScrollView*> m_visiblePages;
    QList<YqZoomingScrollView*> m_recycledPages;  // not in the view tree: owned here
    quint64 m_currentPageIndex = 0;
    quint64 m_previousPageIndex = kNoIndex;
    QRectF m_previousLayoutBounds;

    QPointer<platform::Toolbar> m_toolbar;
    platform::Clock::Handle m_controlVisibilityTimer = 0;
    platform::BarButtonItem* m_previousButton = nullptr;
    platform::BarButtonItem* m_nextButton = nullptr;
    platform::BarButtonItem* m_actionButton = nullptr;
    QPointer<platform::ProgressHUD> m_progressHUD;
    QPointer<platform::ActionSheet> m_actionsSheet;
    platform::LongPressGestureRecognizer* m_longPress = nullptr;
    QList<platform::Clock::Handle> m_delayedCalls;

    // Navigation bar state kept while pushed onto a stack the browser did not start.
    bool m_previousNavBarHidden = false;
    bool m_previousNavBarTranslucent = false;
    int m_previousNavBarStyle = 0;
    QColor m_previousNavBarTintColor;
    QColor m_previousNavBarBarTintColor;
    QColor m_previousNavBarTitleColor;
    QPointer<platform::BarButtonItem> m_previousViewControllerBackButton;
    QImage m_previousNavigationBarBackgroundImageDefault;
    QImage m_previousNavigationBarBackgroundImageLandscapePhone;

    bool m_hasBelongedToViewController = false;
    bool m_isVCBasedStatusBarAppearance = true;
    bool m_statusBarShouldBeHidden = false;
    bool m_leaveStatusBarAlone = false;
    bool m_performingLayout = false;
    bool m_rotating = false;
    bool m_viewIsActive = false;
    bool m_didSavePreviousStateOfNavBar = false;
    bool m_skipNextPagingScrollViewPositioning = false;
    bool m_viewHasAppearedInitially = false;

    bool m_zoomPhotosToFill = true;
    bool m_displayNavArrows = false;
    bool m_displayActionButton = true;
    bool m_displaySelectionButtons = false;
    bool m_alwaysShowControls = false;
    bool m_enableGrid = true;
    bool m_enableSwipeToDismiss = true;
    QString m_savedPhotoTitle;
    bool m_startOnGrid = false;
    bool m_wantsFullScreenLayout = false;
    quint64 m_delayToHideElements = 5;
};
