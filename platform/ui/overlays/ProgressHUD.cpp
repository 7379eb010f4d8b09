/*
 * Shows a box with a spinner, progress pie or custom view and two texts over a view, fading in and
 * out. A show may wait for a grace time and a hide for a minimum show time or a delay; each wait
 * is a Clock timer whose id is zero when none is pending. Hiding ends in doneHiding, which removes
 * the HUD if asked and then tells the delegate and the completion block. layoutSubviews computes
 * m_boxRect, and drawRect paints the box and pie from it, so a change of size needs layout while
 * colour or progress needs just a repaint.
 */
#include "platform/ui/overlays/ProgressHUD.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/ActivityIndicatorView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/SlotSubview.h"
#include "platform/ui/views/Touch.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace platform {

void ProgressHUDDelegate::hudWasHidden(ProgressHUD*) {}

namespace {
constexpr double kFadeSeconds = 0.3;
constexpr double kPadding = 4;
constexpr double kMaxWidthMargin = 20;
}  // namespace

// Takes only the size from view; the caller still has to add the HUD as a subview, as
// showHUDAddedTo does. A null view gives an empty frame until didMoveToSuperview fits it to a
// parent.
ProgressHUD::ProgressHUD(View* view) : View(view ? view->bounds() : QRectF())
{
    if (view)
        setFrame(QRectF(QPointF(0, 0), view->bounds().size()));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    m_labelFont = Font::boldSystemFont(16);
    m_detailsFont = Font::boldSystemFont(12);
    m_boxColor = QColor(0, 0, 0);
    m_indicator = new ActivityIndicatorView(ActivityIndicatorView::Style::WhiteLarge, this);
    // Visibility of the spinner follows the mode in layoutSubviews, not whether it is spinning.
    m_indicator->setHidesWhenStopped(false);
    m_indicator->setHidden(false);
    m_label = new Label(QRectF(), this);
    m_label->setTextAlignment(TextAlignment::Center);
    m_label->setTextColor(m_labelColor);
    m_label->setFont(m_labelFont);
    m_detailsLabel = new Label(QRectF(), this);
    m_detailsLabel->setTextAlignment(TextAlignment::Center);
    m_detailsLabel->setTextColor(m_detailsColor);
    m_detailsLabel->setFont(m_detailsFont);
    m_detailsLabel->setNumberOfLines(0);
    // Starts transparent, so adding the HUD shows nothing before showNow; hideNow also reads alpha
    // 0 as a sign that there is nothing to hide.
    View::performWithoutAnimation([this] { setAlpha(0); });
}

ProgressHUD::~ProgressHUD()
{
    cancelTimers();
}

// The HUD made here is removed and deleted after it hides, so the returned pointer must not be
// used past that point.
ProgressHUD* ProgressHUD::showHUDAddedTo(View* view, bool animated)
{
    if (!view)
        return nullptr;
    auto* hud = new ProgressHUD(view);
    hud->setRemoveFromSuperViewOnHide(true);
    view->addSubview(hud);
    hud->show(animated);
    return hud;
}

// Hides just the HUD added last, as HUDForView searches the subviews from the end. The result says
// whether one was found, not that it has already gone.
bool ProgressHUD::hideHUDForView(View* view, bool animated)
{
    ProgressHUD* hud = HUDForView(view);
    if (!hud)
        return false;
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(animated);
    return true;
}

int ProgressHUD::hideAllHUDsForView(View* view, bool animated)
{
    // The list is collected before the loop because an unanimated hide can take a HUD out of the
    // subviews at once.
    const auto huds = allHUDsForView(view);
    for (ProgressHUD* hud : huds) {
        hud->setRemoveFromSuperViewOnHide(true);
        hud->hide(animated);
    }
    return int(huds.size());
}

ProgressHUD* ProgressHUD::HUDForView(View* view)
{
    if (!view)
        return nullptr;
    const auto subviews = view->subviews();
    for (int i = int(subviews.size()) - 1; i >= 0; --i)
        if (auto* hud = qobject_cast<ProgressHUD*>(subviews[i]))
            return hud;
    return nullptr;
}

QList<ProgressHUD*> ProgressHUD::allHUDsForView(View* view)
{
    QList<ProgressHUD*> out;
    if (!view)
        return out;
    for (View* v : view->subviews())
        if (auto* hud = qobject_cast<ProgressHUD*>(v))
            out.append(hud);
    return out;
}

void ProgressHUD::cancelTimers()
{
    if (m_hideTimer) {
        Clock::cancel(m_hideTimer);
        m_hideTimer = 0;
    }
    if (m_graceTimer) {
        Clock::cancel(m_graceTimer);
        m_graceTimer = 0;
    }
}

void ProgressHUD::show(bool animated)
{
    // Also drops a pending delayed hide, so hide with a delay must be called after show, not
    // before.
    cancelTimers();
    m_shown = true;
    m_hiding = false;
    if (m_graceTime > 0) {
        // Converts seconds to whole milliseconds, with 0.5 added to round to nearest: 0.25 s
        // becomes 250. The id is cleared when the timer fires, so a later hide does not take the
        // HUD for one still waiting.
        m_graceTimer = Clock::schedule(qint64(m_graceTime * 1000 + 0.5), this, [this, animated] {
            m_graceTimer = 0;
            if (m_shown)
                showNow(animated);
        });
        return;
    }
    showNow(animated);
}

void ProgressHUD::showNow(bool animated)
{
    // The minimum show time counts from here, after any grace time, and not from the call to show.
    m_shownAt = Clock::now();
    if (m_mode == Mode::Indeterminate)
        m_indicator->startAnimating();
    setNeedsLayout();
    layoutIfNeeded();
    if (animated)
        View::animate(kFadeSeconds, [this] { setAlpha(1); });
    else
        View::performWithoutAnimation([this] { setAlpha(1); });
}

void ProgressHUD::hide(bool animated)
{
    if (m_graceTimer) {
        // Hidden before it ever showed.
        cancelTimers();
        // m_shown must be false before doneHiding, which returns early otherwise. The delegate and
        // the completion block still run, though the box never appeared.
        m_shown = false;
        doneHiding();
        return;
    }
    if (m_hideTimer) {
        Clock::cancel(m_hideTimer);
        m_hideTimer = 0;
    }
    // Postpones the hide by what is left of the minimum: with 1 s required and 300 ms shown, the
    // timer runs for 700 ms. m_shown stays true meanwhile, and a new show cancels the wait.
    if (m_minShowTime > 0 && m_shown) {
        const qint64 shownFor = Clock::now() - m_shownAt;
        const qint64 min = qint64(m_minShowTime * 1000 + 0.5);
        if (shownFor < min) {
            m_hideTimer = Clock::schedule(min - shownFor, this, [this, animated] {
                m_hideTimer = 0;
                hideNow(animated);
            });
            return;
        }
    }
    hideNow(animated);
}

void ProgressHUD::hideNow(bool animated)
{
    // Also stops a repeated hide after the first has finished, so the delegate is not told twice.
    if (!m_shown && !m_hiding && alpha() == 0) {
        // Never shown: nothing to hide.
        return;
    }
    m_shown = false;
    m_hiding = true;
    if (animated) {
        QPointer<ProgressHUD> self(this);
        // The fade may outlive the HUD, hence the QPointer. If show was called during the fade,
        // m_shown is true again and the old fade must not finish the hide.
        View::animate(kFadeSeconds, [this] { setAlpha(0); }, [self](bool) {
            if (self && !self->m_shown)
                self->doneHiding();
        });
    } else {
        View::performWithoutAnimation([this] { setAlpha(0); });
        doneHiding();
    }
}

// Replaces an earlier pending hide and treats a negative delay as zero. The grace timer is left
// running: with a grace time of 1 s and a delay of 0.5 s, the hide comes first and the box never
// appears. The minimum show time still applies once the delay is over.
void ProgressHUD::hide(bool animated, double afterDelaySeconds)
{
    if (m_hideTimer)
        Clock::cancel(m_hideTimer);
    m_hideTimer = Clock::schedule(qint64(std::max(0.0, afterDelaySeconds) * 1000 + 0.5), this, [this, animated] {
        m_hideTimer = 0;
        hide(animated);
    });
}

void ProgressHUD::doneHiding()
{
    if (m_shown)
        return;
    m_hiding = false;
    m_indicator->stopAnimating();
    QPointer<ProgressHUD> self(this);
    // Deletion is deferred so the delegate and completion calls below still have a live object. A
    // HUD that has been added to a view again, or has a QObject parent, is kept.
    if (m_removeOnHide) {
        removeFromSuperview();
        Dispatch::mainAsync(nullptr, [self] {
            if (self && !self->superview() && !self->parent())
                delete self.data();
        });
    }
    if (m_delegate)
        m_delegate->hudWasHidden(this);
    // The delegate may have deleted the HUD. The block runs from a copy, so it may replace the
    // stored one or delete the HUD itself.
    if (self && m_completion) {
        auto completion = m_completion;
        completion();
    }
}

void ProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    // showNow starts the spinner only if the mode is Indeterminate at that moment, so a switch to
    // it while shown has to start it here.
    if (m_mode == Mode::Indeterminate && m_shown)
        m_indicator->startAnimating();
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHUD::setLabelText(const QString& text)
{
    m_labelText = text;
    m_label->setText(text);
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHUD::setDetailsLabelText(const QString& text)
{
    m_detailsText = text;
    m_detailsLabel->setText(text);
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHUD::setLabelFont(const QFont& font)
{
    // The font is kept beside the label because layoutSubviews measures the text with it; the two
    // must stay the same for the label to fit.
    m_labelFont = font;
    m_label->setFont(font);
    setNeedsLayout();
}

void ProgressHUD::setDetailsLabelFont(const QFont& font)
{
    m_detailsFont = font;
    m_detailsLabel->setFont(font);
    setNeedsLayout();
}

void ProgressHUD::setLabelColor(const QColor& color)
{
    m_labelColor = color;
    m_label->setTextColor(color);
}

void ProgressHUD::setDetailsLabelColor(const QColor& color)
{
    m_detailsColor = color;
    m_detailsLabel->setTextColor(color);
}

// layoutSubviews gives the view the room of its own frame size, so it should be sized beforehand.
// It is visible only in CustomView mode.
void ProgressHUD::setCustomView(View* view)
{
    if (!swapSlotSubview(this, m_customView, view))
        return;
    if (view)
        addSubview(view);
    setNeedsLayout();
}

void ProgressHUD::setProgress(double progress)
{
    // The clamp keeps the pie in drawRect between empty and one full turn.
    m_progress = std::clamp(progress, 0.0, 1.0);
    update();
}

void ProgressHUD::setMinSize(const QSizeF& size)
{
    m_minSize = size;
    setNeedsLayout();
    layoutIfNeeded();
}

void ProgressHUD::setSquare(bool on)
{
    m_square = on;
    setNeedsLayout();
}

void ProgressHUD::setMargin(double margin)
{
    m_margin = margin;
    setNeedsLayout();
}

void ProgressHUD::setBoxCornerRadius(double radius)
{
    m_boxRadius = radius;
    update();
}

void ProgressHUD::setBoxColor(const QColor& color)
{
    m_boxColor = color;
    update();
}

void ProgressHUD::setOpacity(double opacity)
{
    m_boxOpacity = opacity;
    update();
}

void ProgressHUD::setOffset(const QPointF& offset)
{
    m_offset = offset;
    setNeedsLayout();
}

void ProgressHUD::setDimBackground(bool on)
{
    m_dimBackground = on;
    update();
}

// Fits the HUD to its new parent, from the origin. After a removal there is no superview and the
// frame stays as it was.
void ProgressHUD::didMoveToSuperview()
{
    if (View* parent = superview())
        setFrame(QRectF(QPointF(0, 0), parent->bounds().size()));
}

// Sizes the box around the content, then places the parts from top to bottom. With an indicator of
// 37, a label 20 high, details 15 high and m_margin 20, the height is 37 + 20 + 15 + 40 plus two
// gaps of 4, so 120.
void ProgressHUD::layoutSubviews()
{
    const QRectF b = bounds();
    // Room for text after the outer margin and the box's inner margin on both sides: a width of
    // 320 with m_margin 20 leaves 240.
    const double maxWidth = b.width() - 2 * kMaxWidthMargin - 2 * m_margin;
    QSizeF indicatorSize(0, 0);
    View* indicator = nullptr;
    m_indicator->setHidden(m_mode != Mode::Indeterminate);
    if (m_customView)
        m_customView->setHidden(m_mode != Mode::CustomView);
    if (m_mode == Mode::Indeterminate) {
        indicator = m_indicator;
        indicatorSize = QSizeF(37, 37);
    } else if (m_mode == Mode::CustomView && m_customView) {
        indicator = m_customView;
        indicatorSize = m_customView->frame().size();
    } else if (m_mode == Mode::Determinate || m_mode == Mode::AnnularDeterminate) {
        // indicator stays null here: the room is reserved in the layout, but drawRect paints the
        // pie instead of a subview.
        indicatorSize = QSizeF(37, 37);
    }
    QSizeF labelSize = m_labelText.isEmpty() ? QSizeF(0, 0) : Font::sizeOfText(m_labelText, m_labelFont);
    labelSize.setWidth(std::min(labelSize.width(), maxWidth));
    const QSizeF detailsSize = m_detailsText.isEmpty()
                                   ? QSizeF(0, 0)
                                   : Font::sizeOfText(m_detailsText, m_detailsFont, maxWidth, b.height() * 0.8);
    double width = std::max({indicatorSize.width(), labelSize.width(), detailsSize.width()}) + 2 * m_margin;
    double height = indicatorSize.height() + labelSize.height() + detailsSize.height() + 2 * m_margin;
    if (labelSize.height() > 0 && indicatorSize.height() > 0)
        height += kPadding;
    if (detailsSize.height() > 0 && (labelSize.height() > 0 || indicatorSize.height() > 0))
        height += kPadding;
    if (m_square) {
        const double side = std::max(width, height);
        width = side;
        height = side;
    }
    // The minimum is applied after squaring and can undo it: a square of 140 with a minimum of 200
    // by 50 becomes 200 by 140.
    width = std::max(width, m_minSize.width());
    height = std::max(height, m_minSize.height());
    m_boxRect = QRectF(b.x() + (b.width() - width) / 2 + m_offset.x(), b.y() + (b.height() - height) / 2 + m_offset.y(),
                       width, height);
    // Summed again without margins, because squaring or the minimum size may have made the box
    // taller than its content. In a box 140 high, content of 80 starts 30 below the top.
    double content = indicatorSize.height() + labelSize.height() + detailsSize.height();
    if (labelSize.height() > 0 && indicatorSize.height() > 0)
        content += kPadding;
    if (detailsSize.height() > 0 && (labelSize.height() > 0 || indicatorSize.height() > 0))
        content += kPadding;
    double y = m_boxRect.y() + (height - content) / 2;
    const double cx = m_boxRect.center().x();
    if (indicator) {
        indicator->setFrame(QRectF(cx - indicatorSize.width() / 2, y, indicatorSize.width(), indicatorSize.height()));
    }
    y += indicatorSize.height();
    if (labelSize.height() > 0 && indicatorSize.height() > 0)
        y += kPadding;
    m_label->setFrame(QRectF(cx - labelSize.width() / 2, y, labelSize.width(), labelSize.height()));
    m_label->setHidden(labelSize.height() <= 0);
    y += labelSize.height();
    if (detailsSize.height() > 0 && (labelSize.height() > 0 || indicatorSize.height() > 0))
        y += kPadding;
    m_detailsLabel->setFrame(QRectF(cx - detailsSize.width() / 2, y, detailsSize.width(), detailsSize.height()));
    m_detailsLabel->setHidden(detailsSize.height() <= 0);
}

void ProgressHUD::drawRect(QPainter* painter, const QRectF& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (m_dimBackground)
        painter->fillRect(rect, QColor(0, 0, 0, 110));
    QColor box = m_boxColor;
    // Opacity scales the colour's own alpha: alpha 0.5 with opacity 0.8 gives 0.4. The texts and
    // the pie are not affected.
    box.setAlphaF(float(box.alphaF() * m_boxOpacity));
    QPainterPath path;
    path.addRoundedRect(m_boxRect, m_boxRadius, m_boxRadius);
    painter->fillPath(path, box);
    if (m_mode == Mode::Determinate || m_mode == Mode::AnnularDeterminate) {
        const QRectF ring(m_boxRect.center().x() - 18, m_boxRect.y() + m_margin, 36, 36);
        painter->setPen(QPen(Qt::white, 2));
        painter->drawEllipse(ring);
        painter->setBrush(Qt::white);
        // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock. The
        // pie therefore starts at the top, and the negative span runs clockwise: progress 0.25
        // gives -1440, a quarter turn.
        painter->drawPie(ring.adjusted(3, 3, -3, -3), 90 * 16, -int(m_progress * 360 * 16));
    }
    painter->restore();
}

}  // namespace platform

#include "moc_ProgressHUD.cpp"
