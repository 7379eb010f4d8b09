#pragma once
// A view whose bounds origin is its content offset. It handles its own drags from
// touches (through its pan recognizer), rubber-bands past the edges while dragging,
// decelerates, pages and bounces back on the process clock, and tells its delegate in
// the platform's order (see ScrollViewDelegate). Tests drive drags numerically with
// beginDrag / dragBy / dragTo / endDrag, which take the same path as touches.
//
// Rules: the content offset may be anything when set directly; when the content size,
// the inset or the frame changes while not dragging or decelerating, the offset is
// pulled back into -inset .. contentSize - bounds + inset. Animated offset and inset
// changes follow View::animate (instant in tests with instant animations on);
// deceleration and bounce-back always run on the clock.
// Zoom: the delegate's viewForZoomingInScrollView is scaled by a transform about its
// origin, which the zoom puts at the content's origin (a delegate may move it in
// layout, as photo pages centre a small picture). A pinch (two fingers, driven by
// beginPinch / movePinch / endPinch, which TestDriver::pinch uses) zooms about the
// point between the fingers and works while scrolling is off; past the minimum or
// maximum it rubber-bands and bounces back when the fingers lift. The delegate hears
// scrollViewWillBeginZooming, scrollViewDidZoom on every step (with
// scrollViewDidScroll when the offset moves), then scrollViewDidEndZooming once the
// bounce has ended; an animated setZoomScale or zoomToRect tells the same three, a
// direct one only scrollViewDidZoom. Animated zooms run on the process clock.
// Differences from the phone: no scroll indicators are drawn; the window delivers one
// touch at a time, so a pinch comes from the numeric entry points, not from touches;
// directional lock chooses the axis of the first move.

#include "platform/foundation/Clock.h"
#include "platform/ui/views/View.h"

namespace platform {

class PanGestureRecognizer;
class ScrollViewDelegate;

class ScrollView : public View {
    Q_OBJECT
public:
    enum class IndicatorStyle { Default, Black, White };
    enum class KeyboardDismissMode { None, OnDrag, Interactive };

    static constexpr double kDecelerationRateNormal = 0.998;  // per millisecond
    static constexpr double kDecelerationRateFast = 0.99;

    explicit ScrollView(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~ScrollView() override;

    [[nodiscard]] QPointF contentOffset() const { return bounds().topLeft(); }
    virtual void setContentOffset(const QPointF& offset);
    void setContentOffset(const QPointF& offset, bool animated);
    [[nodiscard]] QSizeF contentSize() const { return m_contentSize; }
    virtual void setContentSize(const QSizeF& size);
    [[nodiscard]] EdgeInsets contentInset() const { return m_contentInset; }
    virtual void setContentInset(const EdgeInsets& inset);
    [[nodiscard]] EdgeInsets scrollIndicatorInsets() const { return m_indicatorInsets; }
    void setScrollIndicatorInsets(const EdgeInsets& insets) { m_indicatorInsets = insets; }

    [[nodiscard]] virtual ScrollViewDelegate* delegate() const { return m_delegate; }
    virtual void setDelegate(ScrollViewDelegate* delegate);

    [[nodiscard]] bool isScrollEnabled() const { return m_scrollEnabled; }
    void setScrollEnabled(bool enabled);
    [[nodiscard]] bool isPagingEnabled() const { return m_pagingEnabled; }
    void setPagingEnabled(bool enabled) { m_pagingEnabled = enabled; }
    [[nodiscard]] bool bounces() const { return m_bounces; }
    void setBounces(bool bounces) { m_bounces = bounces; }
    [[nodiscard]] bool alwaysBounceVertical() const { return m_alwaysBounceVertical; }
    void setAlwaysBounceVertical(bool on) { m_alwaysBounceVertical = on; }
    [[nodiscard]] bool alwaysBounceHorizontal() const { return m_alwaysBounceHorizontal; }
    void setAlwaysBounceHorizontal(bool on) { m_alwaysBounceHorizontal = on; }
    [[nodiscard]] bool isDirectionalLockEnabled() const { return m_directionalLock; }
    void setDirectionalLockEnabled(bool on) { m_directionalLock = on; }
    [[nodiscard]] bool showsHorizontalScrollIndicator() const { return m_showsH; }
    void setShowsHorizontalScrollIndicator(bool on) { m_showsH = on; }
    [[nodiscard]] bool showsVerticalScrollIndicator() const { return m_showsV; }
    void setShowsVerticalScrollIndicator(bool on) { m_showsV = on; }
    [[nodiscard]] IndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
    void setIndicatorStyle(IndicatorStyle style) { m_indicatorStyle = style; }
    [[nodiscard]] bool scrollsToTop() const { return m_scrollsToTop; }
    void setScrollsToTop(bool on) { m_scrollsToTop = on; }
    [[nodiscard]] double decelerationRate() const { return m_decelerationRate; }
    void setDecelerationRate(double rate) { m_decelerationRate = rate; }
    [[nodiscard]] bool delaysContentTouches() const { return m_delaysContentTouches; }
    void setDelaysContentTouches(bool on) { m_delaysContentTouches = on; }
    [[nodiscard]] bool canCancelContentTouches() const { return m_canCancelContentTouches; }
    void setCanCancelContentTouches(bool on) { m_canCancelContentTouches = on; }
    [[nodiscard]] KeyboardDismissMode keyboardDismissMode() const { return m_keyboardDismiss; }
    void setKeyboardDismissMode(KeyboardDismissMode mode) { m_keyboardDismiss = mode; }

    // State.
    [[nodiscard]] bool isTracking() const { return m_tracking; }
    [[nodiscard]] bool isDragging() const { return m_dragging; }
    [[nodiscard]] bool isDecelerating() const { return m_decelerating; }
    // During a pinch.
    [[nodiscard]] bool isZooming() const { return m_zooming; }
    // While a zoom past the range springs back after a pinch.
    [[nodiscard]] bool isZoomBouncing() const { return m_zoomAnimating && m_zoomBounce; }
    [[nodiscard]] PanGestureRecognizer* panGestureRecognizer() const { return m_pan; }

    // Scrolls the least distance that shows rect (content coordinates).
    void scrollRectToVisible(const QRectF& rect, bool animated);
    // The offset range at rest: -inset .. contentSize - bounds + inset (never below min).
    [[nodiscard]] QPointF minimumContentOffset() const;
    [[nodiscard]] QPointF maximumContentOffset() const;
    // Stops a deceleration or offset animation where it is.
    void stopScrolling();
    // After a finger stopped the scrolling and lifted without dragging: a paging view
    // goes on to the nearest page, content past an edge springs back, a list stays.
    void comeToRest();
    // Whether any scroll view of the process is decelerating or animating its offset.
    [[nodiscard]] static bool anyScrolling();

    // Zoom (the delegate's viewForZoomingInScrollView is scaled by a transform). A
    // direct change keeps the middle of the visible area where it is.
    [[nodiscard]] double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double scale, bool animated = false);
    [[nodiscard]] double minimumZoomScale() const { return m_minZoom; }
    void setMinimumZoomScale(double scale) { m_minZoom = scale; }
    [[nodiscard]] double maximumZoomScale() const { return m_maxZoom; }
    void setMaximumZoomScale(double scale) { m_maxZoom = scale; }
    [[nodiscard]] bool bouncesZoom() const { return m_bouncesZoom; }
    void setBouncesZoom(bool on) { m_bouncesZoom = on; }
    // Zooms so that rect (in the zoom view's coordinates) fills the bounds.
    void zoomToRect(const QRectF& rect, bool animated);
    // Whether an animated zoom (or a bounce) is running.
    [[nodiscard]] bool isZoomAnimating() const { return m_zoomAnimating; }

    // --- Pinch driving (two fingers, window coordinates) ---
    // Nothing without a zoom view or when the maximum scale is not above the minimum.
    void beginPinch(const QPointF& finger1, const QPointF& finger2);
    // The content keeps the point that lay between the fingers at their start under
    // the point between them now, scaled by how far apart they are.
    void movePinch(const QPointF& finger1, const QPointF& finger2);
    void endPinch();

    // --- Numeric drag driving (same path as touches) ---
    // The finger goes down (tracking) and starts dragging (scrollViewWillBeginDragging).
    void beginDrag();
    // The finger moves by delta (points, screen direction): content follows, rubber-
    // banded past the edges when bounces is on, clamped when off.
    void dragBy(const QPointF& fingerDelta);
    // Moves the content to exactly offset as part of the drag (no rubber-banding).
    void dragTo(const QPointF& offset);
    // The finger lifts with a velocity in points per second (screen direction, so a
    // flick up that scrolls down has a negative y).
    void endDrag(const QPointF& fingerVelocity = QPointF());
    // Ends a drag without deceleration (touch cancelled).
    void cancelDrag();

    void layoutSubviews() override;
    void setFrame(const QRectF& frame) override;
    void setBounds(const QRectF& bounds) override;
    [[nodiscard]] View* hitTest(const QPointF& point) override;

signals:
    void didScroll();

protected:
    // Called on every offset change, before the delegate hears scrollViewDidScroll.
    virtual void scrollViewDidScrollInternal() {}
    // Subclass hooks around the delegate calls (tables lay out rows here).
    virtual void contentOffsetChanged() {}

private:
    void handlePan();
    void adjustOffsetIfNeeded();
    void startDeceleration(const QPointF& target, const QPointF& velocityPerMs);
    void startBounceBack();
    void tick();
    void finishDeceleration();
    void setOffsetInternal(const QPointF& offset);
    [[nodiscard]] bool canScrollHorizontally() const;
    [[nodiscard]] bool canScrollVertically() const;
    [[nodiscard]] QPointF clampedOffset(const QPointF& offset) const;
    [[nodiscard]] QPointF pagedTarget(const QPointF& velocityPerMs) const;
    [[nodiscard]] View* zoomView() const;
    // Scales the zoom view and sets the content size and offset for it.
    void applyZoom(View* view, double scale, const QPointF& offset);
    // The offset range of the content at a scale.
    [[nodiscard]] QPointF clampedOffsetAtScale(const QPointF& offset, double scale, View* view) const;
    [[nodiscard]] double clampedScale(double scale) const;
    // Runs an animated zoom to scale and offset (at once with instant animations),
    // ending with scrollViewDidEndZooming.
    void animateZoom(View* view, double scale, const QPointF& offset, bool bounce);
    void zoomTick();
    void finishZoomAnimation();

    QSizeF m_contentSize;
    EdgeInsets m_contentInset;
    EdgeInsets m_indicatorInsets;
    ScrollViewDelegate* m_delegate = nullptr;
    PanGestureRecognizer* m_pan = nullptr;
    bool m_scrollEnabled = true;
    bool m_pagingEnabled = false;
    bool m_bounces = true;
    bool m_alwaysBounceVertical = false;
    bool m_alwaysBounceHorizontal = false;
    bool m_directionalLock = false;
    bool m_showsH = true;
    bool m_showsV = true;
    IndicatorStyle m_indicatorStyle = IndicatorStyle::Default;
    bool m_scrollsToTop = true;
    double m_decelerationRate = kDecelerationRateNormal;
    bool m_delaysContentTouches = true;
    bool m_canCancelContentTouches = true;
    KeyboardDismissMode m_keyboardDismiss = KeyboardDismissMode::None;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_decelerating = false;
    bool m_zooming = false;
    double m_zoomScale = 1;
    double m_minZoom = 1;
    double m_maxZoom = 1;
    bool m_bouncesZoom = true;
    // Pinch and zoom animation state.
    QPointF m_pinchAnchor;  // zoom view point (unscaled) that stays under the fingers
    double m_pinchStartScale = 1;
    double m_pinchStartSpan = 0;
    QPointF m_pinchCentre;  // last point between the fingers, in the view's frame
    Timer* m_zoomTicker = nullptr;
    bool m_zoomAnimating = false;
    bool m_zoomBounce = false;
    double m_zoomFrom = 1;
    double m_zoomTo = 1;
    QPointF m_zoomOffsetFrom;
    QPointF m_zoomOffsetTo;
    qint64 m_zoomStart = 0;

    // Drag state.
    QPointF m_dragStartOffset;
    QPointF m_fingerTotal;
    int m_lockedAxis = 0;  // 0 none, 1 horizontal, 2 vertical
    // Deceleration state.
    Timer* m_ticker = nullptr;
    QPointF m_velocity;  // points per millisecond
    QPointF m_decelTarget;
    bool m_bouncing = false;
    bool m_pagingSnap = false;
    qint64 m_lastTick = 0;
    QPointF m_snapFrom;
    qint64 m_snapStart = 0;
    double m_snapDuration = 0;
    bool m_offsetAnimating = false;
};

}  // namespace platform
