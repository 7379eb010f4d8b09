#pragma once
// A view and an image view that report single, double and triple taps to a delegate
// by the tap count of the touch that ends (a double tap is first a single one), then
// pass the touch on up the responder chain. User interaction is on. Owned by their
// superview; main thread.

#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"

namespace platform {
class Touch;
}

class YqTapDetectingView;
class YqTapDetectingImageView;

class YqTapDetectingViewDelegate {
public:
    virtual ~YqTapDetectingViewDelegate() = default;
    virtual void view_singleTapDetected(platform::View* view, const platform::Touch& touch);
    virtual void view_doubleTapDetected(platform::View* view, const platform::Touch& touch);
    virtual void view_tripleTapDetected(platform::View* view, const platform::Touch& touch);
};

class YqTapDetectingImageViewDelegate {
public:
    virtual ~YqTapDetectingImageViewDelegate() = default;
    virtual void imageView_singleTapDetected(platform::ImageView* imageView, const platform::Touch& touch);
    virtual void imageView_doubleTapDetected(platform::ImageView* imageView, const platform::Touch& touch);
    virtual void imageView_tripleTapDetected(platform::ImageView* imageView, const platform::Touch& touch);
};

class YqTapDetectingView : public platform::View {
    Q_OBJECT
public:
    explicit YqTapDetectingView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Weak: the delegate outlives the view (it is the page holding it).
    [[nodiscard]] YqTapDetectingViewDelegate* tapDelegate() const { return m_tapDelegate; }
    void setTapDelegate(YqTapDetectingViewDelegate* delegate) { m_tapDelegate = delegate; }

    void touchesEnded(const platform::Touch& touch) override;
    void handleSingleTap(const platform::Touch& touch);
    void handleDoubleTap(const platform::Touch& touch);
    void handleTripleTap(const platform::Touch& touch);

private:
    YqTapDetectingViewDelegate* m_tapDelegate = nullptr;
};

class YqTapDetectingImageView : public platform::ImageView {
    Q_OBJECT
public:
    explicit YqTapDetectingImageView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    [[nodiscard]] YqTapDetectingImageViewDelegate* tapDelegate() const { return m_tapDelegate; }
    void setTapDelegate(YqTapDetectingImageViewDelegate* delegate) { m_tapDelegate = delegate; }

    void touchesEnded(const platform::Touch& touch) override;
    void handleSingleTap(const platform::Touch& touch);
    void handleDoubleTap(const platform::Touch& touch);
    void handleTripleTap(const platform::Touch& touch);

private:
    YqTapDetectingImageViewDelegate* m_tapDelegate = nullptr;
};
