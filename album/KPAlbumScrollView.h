#pragma once
// The album page's vertical scroll view. Its upper part is a see-through area over the
// album's picture with the body below it, so that at rest (offset 0) only the body's
// top 160 points show; the open position (offset defaultContentInset) has the body's
// top at the scroll view's top. A released drag snaps to rest or open, a tap on the
// picture area toggles between them, a dark footer stays below the content, and every
// scroll is reported to the delegate as a slide type and a percentage. It is its own
// scroll delegate. Owned by the album page's view; main thread.

#include "ui/KPWeakDelegate.h"

#include "platform/ui/lists/ScrollView.h"
#include "platform/ui/lists/ScrollViewDelegate.h"

class KPAlbumScrollView;

class KPAlbumScrollViewDelegate {
public:
    // Slide types: 0 between rest and open (percent = offset / defaultContentInset),
    // 1 beyond the open position, 2 at rest or pulled below it (percent 0 for both).
    enum SlideType : quint64 { Sliding = 0, Beyond = 1, AtRest = 2 };

    virtual ~KPAlbumScrollViewDelegate() = default;
    virtual void didScroll(KPAlbumScrollView* scrollView, quint64 slideType, float percent);
};

class KPAlbumScrollView : public platform::ScrollView, public platform::ScrollViewDelegate {
    Q_OBJECT
public:
    // Height of the body that shows at rest.
    static constexpr double kRestShown = 160;

    explicit KPAlbumScrollView(const QRectF& frame = QRectF(), platform::View* superview = nullptr);

    // Footer top = the larger of the content height and the frame height; called after
    // every change of the content size.
    void changeFootView();
    void tapTopScrollView();
    // To the open position when above it, otherwise back to rest.
    void changeOffsetWithAnimated(bool animated);

    void scrollViewDidScroll(platform::ScrollView* scrollView) override;
    void scrollViewWillEndDragging(platform::ScrollView* scrollView, QPointF velocity,
                                   QPointF* targetContentOffset) override;

    [[nodiscard]] KPAlbumScrollViewDelegate* albumScrollViewDelegate() const { return m_albumDelegate.get(); }
    void setAlbumScrollViewDelegate(KPAlbumScrollViewDelegate* delegate) { m_albumDelegate.reset(delegate); }
    [[nodiscard]] float defaultContentInset() const { return m_defaultContentInset; }
    void setDefaultContentInset(float inset) { m_defaultContentInset = inset; }
    [[nodiscard]] platform::View* footerView() const { return m_footerView; }
    [[nodiscard]] platform::View* tapView() const { return m_tapView; }

    // The slide type and percent reported for a vertical offset y.
    struct Slide {
        quint64 type;
        float percent;
    };
    [[nodiscard]] static Slide slideForOffset(float y, float defaultContentInset);
    // Where a drag released towards targetY with vertical velocity settles.
    [[nodiscard]] static double snappedTarget(double targetY, double velocityY, double insetTop, double frameHeight,
                                              double defaultContentInset);

private:
    KPWeakDelegate<KPAlbumScrollViewDelegate> m_albumDelegate;
    float m_defaultContentInset = 0;
    platform::View* m_tapView = nullptr;
    platform::View* m_footerView = nullptr;
};
