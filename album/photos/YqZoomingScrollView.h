#pragma once
// One page of the photo browser: a zoomable scroll view showing one photo, with a
// gold ring filling with the download while the picture loads and the picture
// "photoNone" centred when it cannot be had. It zooms the picture between a minimum
// that fits it to the page (never enlarging a small one) and 3 times (4 on a pad),
// starting filled when the shapes of page and picture are alike; a zoomed-out
// picture sits in the middle of the page. A single tap asks the browser to toggle
// its controls 0.2 s later; a double tap takes that back and zooms in or out.
// Made and reused by its browser (held weakly); owned by the view tree while shown.
// Main thread.

#include "album/photos/YqCaptionView.h"
#include "album/photos/YqPhoto.h"
#include "album/photos/YqTapDetectingView.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"
#include "platform/ui/views/Button.h"

#include <QPointer>

#include <limits>
#include <memory>

namespace platform {
class CircularProgressView;
class ImageView;
}  // namespace platform

class YqPhotoBrowser;

class YqZoomingScrollView : public platform::ScrollView,
                            public platform::ScrollViewDelegate,
                            public YqTapDetectingViewDelegate,
                            public YqTapDetectingImageViewDelegate {
    Q_OBJECT
public:
    static constexpr quint64 kNoIndex = std::numeric_limits<quint64>::max();
    static constexpr double kToggleDelay = 0.2;  // seconds
    // Aspect ratios closer than this start filled.
    static constexpr double kFillAspectTolerance = 0.17;

    explicit YqZoomingScrollView(YqPhotoBrowser* browser);
    ~YqZoomingScrollView() override;

    [[nodiscard]] quint64 index() const { return m_index; }
    void setIndex(quint64 index) { m_index = index; }
    [[nodiscard]] const std::shared_ptr<YqPhoto>& photo() const { return m_photo; }
    // Shows the photo's picture, or the ring while the browser loads it.
    void setPhoto(const std::shared_ptr<YqPhoto>& photo);
    // Weak: the browser owns the bar and the button.
    [[nodiscard]] YqCaptionView* captionView() const { return m_captionView; }
    void setCaptionView(YqCaptionView* captionView) { m_captionView = captionView; }
    [[nodiscard]] platform::Button* selectedButton() const { return m_selectedButton; }
    void setSelectedButton(platform::Button* button) { m_selectedButton = button; }

    void prepareForReuse();
    void displayImage();
    void displayImageFailure();
    void hideImageFailure();
    void showLoadingIndicator();
    void hideLoadingIndicator();
    void setProgressFromNotification(const QVariantMap& userInfo);
    void setMaxMinZoomScalesForCurrentBounds();
    [[nodiscard]] double initialZoomScaleWithMinScale() const;

    // Point in the picture's co-ordinates.
    void handleSingleTap(const QPointF& point);
    void handleDoubleTap(const QPointF& point);

    [[nodiscard]] YqTapDetectingView* tapView() const { return m_tapView; }
    [[nodiscard]] YqTapDetectingImageView* photoImageView() const { return m_photoImageView; }
    [[nodiscard]] platform::CircularProgressView* loadingIndicator() const { return m_loadingIndicator; }
    // Null until the first failure.
    [[nodiscard]] platform::ImageView* failureView() const { return m_loadingError; }
    [[nodiscard]] bool isShowingFailure() const;

    void layoutSubviews() override;

    // ScrollViewDelegate (itself)
    platform::View* viewForZoomingInScrollView(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginDragging(platform::ScrollView* scrollView) override;
    void scrollViewWillBeginZooming(platform::ScrollView* scrollView, platform::View* view) override;
    void scrollViewDidEndDragging(platform::ScrollView* scrollView, bool willDecelerate) override;
    void scrollViewDidZoom(platform::ScrollView* scrollView) override;

    // Taps
    void view_singleTapDetected(platform::View* view, const platform::Touch& touch) override;
    void view_doubleTapDetected(platform::View* view, const platform::Touch& touch) override;
    void imageView_singleTapDetected(platform::ImageView* imageView, const platform::Touch& touch) override;
    void imageView_doubleTapDetected(platform::ImageView* imageView, const platform::Touch& touch) override;

private:
    [[nodiscard]] QSizeF pictureSize() const;
    [[nodiscard]] QPointF imagePointFromTapView(const platform::Touch& touch) const;

    QPointer<YqPhotoBrowser> m_browser;
    quint64 m_index = kNoIndex;
    std::shared_ptr<YqPhoto> m_photo;
    QPointer<YqCaptionView> m_captionView;
    QPointer<platform::Button> m_selectedButton;
    YqTapDetectingView* m_tapView = nullptr;
    YqTapDetectingImageView* m_photoImageView = nullptr;
    platform::CircularProgressView* m_loadingIndicator = nullptr;
    platform::ImageView* m_loadingError = nullptr;
};
