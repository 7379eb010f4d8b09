#pragma once
// What the pull-refresh header and footer share: a status text, an arrow, a spinner
// and a last-refresh line, shown in three states. The owning scroll view passes every
// scroll and end of drag, answers the view's questions as its delegate and tells it
// when a load has finished; the view changes that scroll view's content inset and, at
// the end of a pull, its offset. It scrolls nothing by itself. Main thread only.

#include "ui/KPWeakDelegate.h"
#include "ui/LumoRefreshTableDelegate.h"

#include "platform/ui/views/Geometry.h"
#include "platform/ui/views/View.h"

namespace platform {
class ActivityIndicatorView;
class ImageView;
class Label;
class ScrollView;
}  // namespace platform

class LumoRefreshView : public platform::View {
    Q_OBJECT
public:
    // Values of state().
    static constexpr qint64 kStatePulling = 0;
    static constexpr qint64 kStateNormal = 1;
    static constexpr qint64 kStateLoading = 2;
    // The arrow picture both views use unless told otherwise.
    static constexpr const char* kDefaultArrowImageName = "pulledview_default_icon.bundle/bg_dragArrow.png";

    ~LumoRefreshView() override;

    // Held weakly: a delegate that is a QObject is forgotten when it goes.
    [[nodiscard]] LumoRefreshTableDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(LumoRefreshTableDelegate* delegate) { m_delegate.reset(delegate); }

    [[nodiscard]] qint64 state() const { return m_state; }
    // Sets texts, arrow and spinner for the state; any value is stored.
    virtual void setState(qint64 state) = 0;

    // The inset the owning scroll view rests with (zero unless the owner sets it).
    [[nodiscard]] platform::EdgeInsets insets() const { return m_insets; }
    void setInsets(const platform::EdgeInsets& insets) { m_insets = insets; }

    [[nodiscard]] platform::Label* lastUpdatedLabel() const { return m_lastUpdatedLabel; }
    [[nodiscard]] platform::Label* statusLabel() const { return m_statusLabel; }
    [[nodiscard]] platform::ImageView* arrowImage() const { return m_arrowImage; }
    [[nodiscard]] platform::ActivityIndicatorView* activityView() const { return m_activityView; }

    // Shows the delegate's last-refresh date (and keeps the line's text in the user
    // defaults), or hides the line when the delegate gives none.
    void refreshLastUpdatedDate();

    virtual void lumoRefreshScrollViewDidScroll(platform::ScrollView* scrollView) = 0;
    // The default does nothing.
    virtual void lumoRefreshScrollViewDidEndDragging(platform::ScrollView* scrollView);
    virtual void lumoRefreshScrollViewDataSourceDidFinishedLoading(platform::ScrollView* scrollView) = 0;

    // The arrow's turn in radians (0 or pi), as its transform says.
    [[nodiscard]] double arrowRotation() const;

protected:
    struct Frames {
        QRectF lastUpdated;
        QRectF status;
        QRectF arrow;
        QRectF activity;
    };
    // How long the arrow turns, and the strip opens and closes (seconds).
    static constexpr double kArrowTurnSeconds = 0.18;
    static constexpr double kOpenSeconds = 0.2;
    static constexpr double kCloseSeconds = 0.3;

    LumoRefreshView(const QRectF& frame, platform::View* superview);
    // Makes the subviews at the given frames and enters the normal state; subclasses
    // call it last in their constructor.
    void build(const Frames& frames, const QString& arrowImageName, const QColor& textColor);
    // The format of the last-refresh line ("%@" stands for the date).
    [[nodiscard]] virtual QString lastUpdatedFormat() const = 0;
    // The delegate's answer; a view without a delegate counts as not loading.
    [[nodiscard]] bool delegateIsLoading();
    void triggerRefresh(int position);
    // Turns the arrow to radians over seconds; 0 seconds turns it at once.
    void turnArrow(double radians, double seconds);
    void setArrowShown(bool shown);
    // The normal state's look: the status text, no spinner, the arrow shown and turned
    // at once to restingRadians, and the last-refresh line brought up to date.
    void showNormal(const char* text, double restingRadians);
    // The loading state's look: the loading text, the spinner and no arrow.
    void showLoading();
    // Gives the scroll view this inset unless it has it already: setting an unchanged
    // inset would pull an offset placed beyond the top (a start without a drag) back
    // into range.
    static void restInset(platform::ScrollView* scrollView, const platform::EdgeInsets& inset);
    void storeState(qint64 state) { m_state = state; }
    // A text of the view passed through the strings table (the text itself when the
    // table has no entry).
    [[nodiscard]] static QString localized(const char* text);

private:
    KPWeakDelegate<LumoRefreshTableDelegate> m_delegate;
    qint64 m_state = kStateNormal;
    platform::EdgeInsets m_insets;
    platform::Label* m_lastUpdatedLabel = nullptr;
    platform::Label* m_statusLabel = nullptr;
    platform::ImageView* m_arrowImage = nullptr;
    platform::ActivityIndicatorView* m_activityView = nullptr;
};
