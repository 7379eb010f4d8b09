#pragma once
// The base of every view: a QGraphicsObject whose local coordinates are its bounds, so
// that a bounds origin other than (0, 0) scrolls the subviews. The frame is in the
// superview's coordinates; the transform turns about the centre. Subviews are kept in
// order (index 0 at the back) and owned by their superview: destroying a view destroys
// its subviews. Main thread only.
//
// Differences from a phone platform:
// - removeFromSuperview() does not free the view: the caller (or the view's QObject
//   parent, when set) owns it afterwards; views never added anywhere are freed by
//   their owner as usual.
// - Layout passes run when the event loop turns, before a window renders, and when
//   layoutIfNeeded() is called; nothing runs a display link.
// - Animations set the model values at once (getters answer the end values); the
//   picture moves on the process clock (virtual in tests). With instant animations on,
//   completions run before animate() returns.
// - One touch at a time (the mouse).

#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/Responder.h"

#include <QColor>
#include <QGraphicsObject>
#include <QHash>
#include <QList>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>

#include <functional>

namespace platform {

class GestureRecognizer;
class ViewController;
class Window;
struct LayerAnimation;

// Flags of animate(); combine with |.
enum AnimationOption : unsigned {
    AnimationNone = 0,
    AnimationAllowUserInteraction = 1u << 1,
    AnimationBeginFromCurrentState = 1u << 2,
    AnimationRepeat = 1u << 3,
    AnimationAutoreverse = 1u << 4,
    AnimationCurveEaseInOut = 0,
    AnimationCurveEaseIn = 1u << 16,
    AnimationCurveEaseOut = 2u << 16,
    AnimationCurveLinear = 3u << 16,
    AnimationTransitionCrossDissolve = 5u << 20,
};

// Which margins and sizes follow the superview's size changes.
enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1u << 0,
    AutoresizingFlexibleWidth = 1u << 1,
    AutoresizingFlexibleRightMargin = 1u << 2,
    AutoresizingFlexibleTopMargin = 1u << 3,
    AutoresizingFlexibleHeight = 1u << 4,
    AutoresizingFlexibleBottomMargin = 1u << 5,
};

class View : public QGraphicsObject, public Responder {
    Q_OBJECT
public:
    explicit View(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~View() override;

    // The exact class name (QMetaObject), for code that tests views by name.
    [[nodiscard]] QString className() const;

    // --- Geometry (points) ---
    [[nodiscard]] QRectF frame() const;
    virtual void setFrame(const QRectF& frame);
    [[nodiscard]] QRectF bounds() const { return m_bounds; }
    virtual void setBounds(const QRectF& bounds);
    [[nodiscard]] QPointF center() const { return m_center; }
    void setCenter(const QPointF& center);
    // Scale and rotation about the centre (a translation moves the view).
    [[nodiscard]] QTransform transform() const { return m_transform; }
    void setTransform(const QTransform& transform);
    [[nodiscard]] unsigned autoresizingMask() const { return m_autoresizingMask; }
    void setAutoresizingMask(unsigned mask) { m_autoresizingMask = mask; }
    [[nodiscard]] bool autoresizesSubviews() const { return m_autoresizesSubviews; }
    void setAutoresizesSubviews(bool on) { m_autoresizesSubviews = on; }

    // --- Appearance ---
    [[nodiscard]] double alpha() const { return m_alpha; }
    void setAlpha(double alpha);
    [[nodiscard]] bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);
    [[nodiscard]] bool clipsToBounds() const { return m_clipsToBounds; }
    void setClipsToBounds(bool clips);
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // Whether the view fills all its bounds (drawing hint only).
    [[nodiscard]] bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }
    [[nodiscard]] ContentMode contentMode() const { return m_contentMode; }
    void setContentMode(ContentMode mode);
    [[nodiscard]] QColor tintColor() const;
    void setTintColor(const QColor& color);
    // Layer look.
    [[nodiscard]] double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    [[nodiscard]] double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    [[nodiscard]] QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    // Clips this view's own drawing and subviews to the ellipse inside its bounds.
    [[nodiscard]] bool masksToEllipse() const { return m_ellipseMask; }
    void setMasksToEllipse(bool on);

    [[nodiscard]] int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled) { m_userInteractionEnabled = enabled; }
    [[nodiscard]] bool isExclusiveTouch() const { return m_exclusiveTouch; }
    void setExclusiveTouch(bool exclusive) { m_exclusiveTouch = exclusive; }
    [[nodiscard]] bool isMultipleTouchEnabled() const { return m_multipleTouch; }
    void setMultipleTouchEnabled(bool on) { m_multipleTouch = on; }

    // --- Hierarchy ---
    [[nodiscard]] View* superview() const;
    [[nodiscard]] const QList<View*>& subviews() const { return m_subviews; }
    [[nodiscard]] Window* window() const;
    // Adding a view that has another superview moves it; adding it again to the same
    // superview brings it to the front.
    void addSubview(View* view);
    void insertSubview(View* view, int index);
    void insertSubviewAbove(View* view, View* sibling);
    void insertSubviewBelow(View* view, View* sibling);
    void removeFromSuperview();
    void removeAllSubviews();
    void bringSubviewToFront(View* view);
    void sendSubviewToBack(View* view);
    void exchangeSubviews(int index1, int index2);
    [[nodiscard]] bool isDescendantOfView(const View* view) const;
    // This view or the first descendant (depth first) with the tag.
    [[nodiscard]] View* viewWithTag(int tag) const;
    // The controller whose root view this is (not searched upwards).
    [[nodiscard]] ViewController* owningViewController() const { return m_viewController; }

    // Hooks around hierarchy changes.
    virtual void willMoveToSuperview(View* newSuperview);
    virtual void didMoveToSuperview();
    virtual void willMoveToWindow(Window* newWindow);
    virtual void didMoveToWindow();
    virtual void didAddSubview(View* subview);
    virtual void willRemoveSubview(View* subview);

    // --- Layout and drawing ---
    // Marks the view for layoutSubviews() at the next layout pass; the pass visits only
    // marked views and the paths to them.
    void setNeedsLayout();
    // Lays out this view and its marked descendants now.
    void layoutIfNeeded();
    [[nodiscard]] bool needsLayout() const { return m_needsLayout; }
    virtual void layoutSubviews();
    // Fills rect with the view's content; the background colour is already drawn.
    virtual void drawRect(QPainter* painter, const QRectF& rect);
    void setNeedsDisplay();
    [[nodiscard]] virtual QSizeF sizeThatFits(const QSizeF& size) const;
    void sizeToFit();
    // The size the view asks for from its content, or (-1, -1) when it has none.
    [[nodiscard]] virtual QSizeF intrinsicContentSize() const { return QSizeF(-1, -1); }

    // --- Touches and hit testing ---
    // Point in this view's bounds coordinates. Skips the views that take no touches;
    // a subview in flight is found where it is drawn, else where it is going.
    [[nodiscard]] virtual View* hitTest(const QPointF& point);
    // Shown, interactive and not nearly transparent (alpha < 0.01) both as set and as
    // drawn: a view fading out takes touches for as long as it can be seen, one fading
    // in from its first frame.
    [[nodiscard]] bool takesTouches() const;
    [[nodiscard]] virtual bool pointInside(const QPointF& point) const;
    [[nodiscard]] Responder* nextResponder() const override;

    void addGestureRecognizer(GestureRecognizer* recognizer);
    void removeGestureRecognizer(GestureRecognizer* recognizer);
    [[nodiscard]] QList<GestureRecognizer*> gestureRecognizers() const;

    // Resigns the first responder inside this view; returns whether one resigned.
    bool endEditing(bool force);

    // --- Conversion: a null view means the window's coordinates ---
    [[nodiscard]] QPointF convertPointToView(const QPointF& point, const View* view) const;
    [[nodiscard]] QPointF convertPointFromView(const QPointF& point, const View* view) const;
    [[nodiscard]] QRectF convertRectToView(const QRectF& rect, const View* view) const;
    [[nodiscard]] QRectF convertRectFromView(const QRectF& rect, const View* view) const;

    // --- Animations ---
    // Runs animations now; the frame, bounds, center, alpha, transform and background
    // colour it changes (and scroll views' content offset and inset) are animated over
    // duration seconds after delay seconds. completion(finished) runs when they end,
    // with false when a later change to one of the same properties interrupted them.
    // With nothing changed, completion still runs after delay + duration.
    static void animate(double duration, double delay, unsigned options, const std::function<void()>& animations,
                        const std::function<void(bool finished)>& completion = {});
    static void animate(double duration, const std::function<void()>& animations,
                        const std::function<void(bool finished)>& completion = {});
    // Changes made by fn are not animated, even inside an animations block.
    static void performWithoutAnimation(const std::function<void()>& fn);
    static void setAnimationsEnabled(bool enabled);
    [[nodiscard]] static bool areAnimationsEnabled();
    // Whether a block animation or a layer animation runs on this view.
    [[nodiscard]] bool isAnimating() const;

    // Layer animations by key (opacity fades, rotations, image sequences); adding one
    // with a key in use replaces (interrupts) it.
    void addAnimation(const QString& key, const LayerAnimation& animation);
    void removeAnimation(const QString& key);
    // Interrupts every animation of this view, block animations included.
    void removeAllAnimations();
    [[nodiscard]] QStringList animationKeys() const;

    // --- Snapshot ---
    // The view and its subviews drawn into an image of its bounds size at scale
    // (0 = the device scale), with devicePixelRatio set. Hidden views draw too.
    [[nodiscard]] QImage renderToImage(double scale = 0) const;

    // QGraphicsItem; the bounding rectangle is drawingRect() of the bounds shown.
    [[nodiscard]] QRectF boundingRect() const override;
    [[nodiscard]] QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // Values shown on screen while an animation runs (model values otherwise).
    struct Presentation {
        QPointF center;
        QRectF bounds;
        QTransform transform;
        double alpha = 1;
        QColor backgroundColor;
    };
    [[nodiscard]] Presentation presentation() const;

signals:
    void frameChanged();

protected:
    // Where the view's own drawing may reach, in bounds coordinates, with these bounds:
    // the bounds, unless a subclass lays something beyond them (an image view's picture
    // larger than it, not clipped). The window repaints this rectangle, and only it,
    // where the view was and where it is; nothing may be drawn outside it. A subclass
    // calls drawingRectChanged() when anything but the bounds changes it.
    [[nodiscard]] virtual QRectF drawingRect(const QRectF& bounds) const { return bounds; }
    void drawingRectChanged();
    // For animations of subclass properties: record an animatable change of a named
    // property; apply(t) is called with t from 0 to 1 as time passes (1 at the end, or
    // at once when not animated). Returns whether an animation took the change.
    bool animateProperty(const QString& property, std::function<void(double t)> apply);
    // Called whenever the view is (re)attached to a controller.
    void setOwningViewController(ViewController* controller) { m_viewController = controller; }
    friend class ViewController;
    friend class AnimationEngine;

    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    void applyGeometry();
    void applyPresentationGeometry(const QPointF& center, const QRectF& bounds, const QTransform& transform);
    // Gives m_subviews[index] a stacking value between its neighbours.
    void restackAt(int index);
    void renumberStacking();
    void markSubtreeForLayout();
    void attachSubview(View* view, int index);
    void resizeSubviews(const QSizeF& oldSize);
    void notifyWindowChange(Window* oldWindow, Window* newWindow);
    void scheduleLayoutFlush();
    // Layer-animation values on top of the presentation (AnimationEngine).
    void setLayerOverride(const QString& keyPath, const QVariant& value);
    [[nodiscard]] QVariant layerBaseValue(const QString& keyPath) const;
    void refreshPresentation();
    // The scene hears of a new bounding rectangle before it is one, so that the window
    // repaints where the view was drawn as well as where it is.
    void setItemRect(const QRectF& rect);
    [[nodiscard]] QTransform modelToSuperview() const;
    // Where the view is drawn now, which an animation moves towards its model place.
    [[nodiscard]] QTransform presentationToSuperview() const;
    [[nodiscard]] QTransform modelToWindow() const;

    QPointF m_center;
    QRectF m_bounds;
    QTransform m_transform;
    double m_alpha = 1;
    bool m_hidden = false;
    bool m_clipsToBounds = false;
    QColor m_backgroundColor;  // invalid = clear
    bool m_opaque = false;
    ContentMode m_contentMode = ContentMode::ScaleToFill;
    QColor m_tintColor;
    double m_cornerRadius = 0;
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    bool m_ellipseMask = false;
    int m_tag = 0;
    bool m_userInteractionEnabled = true;
    bool m_exclusiveTouch = false;
    bool m_multipleTouch = false;
    unsigned m_autoresizingMask = AutoresizingNone;
    bool m_autoresizesSubviews = true;
    bool m_needsLayout = true;
    // Some descendant needs layout; set on every ancestor of a marked view.
    bool m_subtreeNeedsLayout = false;
    QList<View*> m_subviews;
    QList<QPointer<GestureRecognizer>> m_recognizers;
    ViewController* m_viewController = nullptr;
    Window* m_window = nullptr;
    Presentation m_pres;
    QHash<QString, QVariant> m_layerOverrides;
    QRectF m_itemRect;
    // The outline of the last shape() call; kept until its inputs change.
    mutable QPainterPath m_shapePath;
    mutable QRectF m_shapeRect;
    mutable double m_shapeRadius = -1;
    mutable bool m_shapeEllipse = false;
};

}  // namespace platform
