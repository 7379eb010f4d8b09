#pragma once
// The progress overlay: a rounded dark box centred on the view it covers, holding a
// spinner (or a custom view, a determinate ring, or nothing) over a title and a
// details text. It covers its superview's bounds; it takes the touches of the area it
// covers unless user interaction is switched off. Show and hide fade over 0.3 s when
// animated (on the process clock); a minimum show time delays the hide.

#include "platform/foundation/Clock.h"
#include "platform/ui/views/View.h"

#include <QFont>

#include <functional>

namespace platform {

class ActivityIndicatorView;
class Label;
class ProgressHUD;

class ProgressHUDDelegate {
public:
    virtual ~ProgressHUDDelegate() = default;
    // The overlay has finished hiding (after the fade, and after removal when
    // removeFromSuperViewOnHide).
    virtual void hudWasHidden(ProgressHUD* hud);
};

class ProgressHUD : public View {
    Q_OBJECT
public:
    enum class Mode { Indeterminate, Determinate, AnnularDeterminate, CustomView, Text };

    // Covers view (its bounds); does not add itself.
    explicit ProgressHUD(View* view);
    ~ProgressHUD() override;

    // Makes an overlay, adds it to view and shows it.
    static ProgressHUD* showHUDAddedTo(View* view, bool animated);
    // Hides (and removes) the topmost overlay of view; false when it holds none.
    static bool hideHUDForView(View* view, bool animated);
    // Hides every overlay of view; returns how many.
    static int hideAllHUDsForView(View* view, bool animated);
    // The topmost overlay among view's subviews, or null.
    [[nodiscard]] static ProgressHUD* HUDForView(View* view);
    [[nodiscard]] static QList<ProgressHUD*> allHUDsForView(View* view);

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelaySeconds);
    [[nodiscard]] bool isShown() const { return m_shown; }

    [[nodiscard]] Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    [[nodiscard]] QString labelText() const { return m_labelText; }
    void setLabelText(const QString& text);
    [[nodiscard]] QString detailsLabelText() const { return m_detailsText; }
    void setDetailsLabelText(const QString& text);
    [[nodiscard]] QFont labelFont() const { return m_labelFont; }
    void setLabelFont(const QFont& font);
    [[nodiscard]] QFont detailsLabelFont() const { return m_detailsFont; }
    void setDetailsLabelFont(const QFont& font);
    [[nodiscard]] QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color);
    [[nodiscard]] QColor detailsLabelColor() const { return m_detailsColor; }
    void setDetailsLabelColor(const QColor& color);
    [[nodiscard]] View* customView() const { return m_customView; }
    void setCustomView(View* view);
    // 0 .. 1 for the determinate modes.
    [[nodiscard]] double progress() const { return m_progress; }
    void setProgress(double progress);

    [[nodiscard]] QSizeF minSize() const { return m_minSize; }
    void setMinSize(const QSizeF& size);
    [[nodiscard]] bool isSquare() const { return m_square; }
    void setSquare(bool on);
    [[nodiscard]] double margin() const { return m_margin; }
    void setMargin(double margin);
    [[nodiscard]] double boxCornerRadius() const { return m_boxRadius; }
    void setBoxCornerRadius(double radius);
    [[nodiscard]] QColor boxColor() const { return m_boxColor; }
    void setBoxColor(const QColor& color);
    [[nodiscard]] double opacity() const { return m_boxOpacity; }
    void setOpacity(double opacity);
    [[nodiscard]] QPointF offset() const { return m_offset; }
    void setOffset(const QPointF& offset);
    // Darkens the whole covered area behind the box.
    [[nodiscard]] bool dimBackground() const { return m_dimBackground; }
    void setDimBackground(bool on);
    // Seconds a shown overlay stays at least.
    [[nodiscard]] double minShowTime() const { return m_minShowTime; }
    void setMinShowTime(double seconds) { m_minShowTime = seconds; }
    // Seconds before a show becomes visible (a hide before then shows nothing).
    [[nodiscard]] double graceTime() const { return m_graceTime; }
    void setGraceTime(double seconds) { m_graceTime = seconds; }
    [[nodiscard]] bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool on) { m_removeOnHide = on; }

    [[nodiscard]] ProgressHUDDelegate* delegate() const { return m_delegate; }
    void setDelegate(ProgressHUDDelegate* delegate) { m_delegate = delegate; }
    // Runs after the delegate when the overlay has finished hiding.
    void setCompletion(std::function<void()> completion) { m_completion = std::move(completion); }

    // The box's frame in the overlay's coordinates (after layout).
    [[nodiscard]] QRectF boxRect() const { return m_boxRect; }
    [[nodiscard]] Label* label() const { return m_label; }
    [[nodiscard]] Label* detailsLabel() const { return m_detailsLabel; }

    void layoutSubviews() override;
    void drawRect(QPainter* painter, const QRectF& rect) override;
    void didMoveToSuperview() override;
    // Touches on the overlay stop here.
    void touchesBegan(const Touch&) override {}
    void touchesMoved(const Touch&) override {}
    void touchesEnded(const Touch&) override {}
    void touchesCancelled(const Touch&) override {}

private:
    void showNow(bool animated);
    // Hides past the minimum show time, which stays set for the next showing.
    void hideNow(bool animated);
    void doneHiding();
    void cancelTimers();

    Mode m_mode = Mode::Indeterminate;
    QString m_labelText;
    QString m_detailsText;
    QFont m_labelFont;
    QFont m_detailsFont;
    QColor m_labelColor = Qt::white;
    QColor m_detailsColor = Qt::white;
    QPointer<View> m_customView;
    ActivityIndicatorView* m_indicator = nullptr;
    Label* m_label = nullptr;
    Label* m_detailsLabel = nullptr;
    double m_progress = 0;
    QSizeF m_minSize;
    bool m_square = false;
    double m_margin = 20;
    double m_boxRadius = 10;
    QColor m_boxColor;
    double m_boxOpacity = 0.8;
    QPointF m_offset;
    bool m_dimBackground = false;
    double m_minShowTime = 0;
    double m_graceTime = 0;
    bool m_removeOnHide = false;
    bool m_shown = false;
    bool m_hiding = false;
    qint64 m_shownAt = 0;
    Clock::Handle m_hideTimer = 0;
    Clock::Handle m_graceTimer = 0;
    ProgressHUDDelegate* m_delegate = nullptr;
    std::function<void()> m_completion;
    QRectF m_boxRect;
};

}  // namespace platform
