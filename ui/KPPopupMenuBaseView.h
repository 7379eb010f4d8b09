#pragma once
// The base of the bottom sheets: it dims the view it covers with a black layer (the
// popup itself), slides a content container of the data source's height up from the
// bottom edge, and on a tap on the dimmed area slides it down, removes both and tells
// its delegate. Both are subviews of the covered view, which owns them while they are
// shown; once removed, the popup and its container free themselves when the event loop
// turns, so owners keep a QPointer. Data source and delegate are held weakly. Main
// thread only.

#include "platform/ui/views/View.h"

#include "ui/KPWeakDelegate.h"

#include <QPointer>

namespace platform {
class TapGestureRecognizer;
}

class KPPopupMenuBaseDataSource {
public:
    virtual ~KPPopupMenuBaseDataSource() = default;
    // Height of the content container in points.
    [[nodiscard]] virtual int caluOverlayHeight() = 0;
    // Adds the content views into the popup's container.
    virtual void createPopupMenuContent() = 0;
};

class KPPopupMenuBaseDelegate {
public:
    virtual ~KPPopupMenuBaseDelegate() = default;
    // The popup has left the covered view. The default does nothing.
    virtual void hidePopupMenu();
};

class KPPopupMenuBaseView : public platform::View {
    Q_OBJECT
public:
    // Orientations 1 and 2 are portrait; any other value is landscape.
    static constexpr int kOrientationPortrait = 1;
    static constexpr int kOrientationPortraitUpsideDown = 2;

    // Builds the popup over superView at once, still invisible, asking dataSource for the
    // height and the content. For a data source that is a separate object.
    KPPopupMenuBaseView(platform::View* superView, int orientation, KPPopupMenuBaseDataSource* dataSource,
                        KPPopupMenuBaseDelegate* delegate = nullptr);
    ~KPPopupMenuBaseView() override;

    [[nodiscard]] KPPopupMenuBaseDataSource* popupMenuDataSource() const { return m_dataSource.get(); }
    void setPopupMenuDataSource(KPPopupMenuBaseDataSource* dataSource) { m_dataSource.reset(dataSource); }
    [[nodiscard]] KPPopupMenuBaseDelegate* popupMenuDelegate() const { return m_delegate.get(); }
    void setPopupMenuDelegate(KPPopupMenuBaseDelegate* delegate) { m_delegate.reset(delegate); }

    // Fades the dimming to 0.3 and slides the content up, over 0.25 s.
    void show();
    // Slides the content down and fades the dimming out over 0.25 s; when that finishes,
    // removes both from the covered view and tells the delegate. An animation cut short
    // by another (a show, a second hide) removes nothing.
    void hide();

    // A point on the dimming layer that lies inside the container's frame hits nothing:
    // such a touch neither hides the popup nor reaches the layer.
    [[nodiscard]] platform::View* hitTest(const QPointF& point) override;

    // The rectangles of the three states, from the covered view's size and the height.
    [[nodiscard]] QRectF dimmingRect() const;
    [[nodiscard]] QRectF hiddenOverlayRect() const;
    [[nodiscard]] QRectF shownOverlayRect() const;

    // What subclasses lay their content out from.
    [[nodiscard]] platform::View* superView() const { return m_superView; }
    [[nodiscard]] platform::View* popupMenuOverlay() const { return m_popupMenuOverlay; }
    [[nodiscard]] int popupMenuOverlayHeight() const { return m_popupMenuOverlayHeight; }
    [[nodiscard]] int interfaceOrientation() const { return m_interfaceOrientation; }
    [[nodiscard]] platform::TapGestureRecognizer* tapGesture() const { return m_tapGesture; }
    [[nodiscard]] bool isPortrait() const;

protected:
    // For subclasses that are their own data source (and delegate): set them, then call
    // initWithSuperView from the most derived constructor, so that the data source and
    // createPopupMenuOverlay answer as the subclass.
    KPPopupMenuBaseView();
    void initWithSuperView(platform::View* superView, int orientation);
    // Makes the container and adds it to the covered view, above the dimming layer.
    // Overrides call the base first, then decorate popupMenuOverlay().
    virtual void createPopupMenuOverlay();

private:
    KPWeakDelegate<KPPopupMenuBaseDataSource> m_dataSource;
    KPWeakDelegate<KPPopupMenuBaseDelegate> m_delegate;
    QPointer<platform::View> m_superView;
    QPointer<platform::View> m_popupMenuOverlay;
    int m_popupMenuOverlayHeight = 0;
    platform::TapGestureRecognizer* m_tapGesture = nullptr;
    int m_interfaceOrientation = kOrientationPortrait;
};
