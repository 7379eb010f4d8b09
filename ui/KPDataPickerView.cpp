/*
 * Builds a dimmed sheet whose panel holds a row of two buttons above a date wheel, and slides that
 * panel in and out. The constructor leaves the panel just below the bottom edge; show and hidden
 * then move only its top and the background colour, working from the current bounds each time.
 * Cancel and the tap recognizer both end in hidden, while confirm passes the formatted date to the
 * completion block.
 */
#include "ui/KPDataPickerView.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/DatePicker.h"
#include "platform/ui/views/Touch.h"

#include <QLocale>

namespace {
constexpr double kSlideSeconds = 0.3;
constexpr double kRowHeight = 44;
constexpr double kButtonWidth = 86;
}  // namespace

KPDataPickerView::KPDataPickerView(const QRectF& frame, platform::View* superview) : platform::View(frame, superview)
{
    // This object is also the recognizer's delegate, so gestureRecognizerShouldReceiveTouch
    // decides which touches can lead to hidden.
    m_tapGesture = new platform::TapGestureRecognizer([this](platform::GestureRecognizer*) { hidden(); });
    m_tapGesture->setDelegate(this);
    addGestureRecognizer(m_tapGesture);
    initialization();
}

void KPDataPickerView::initialization()
{
    const double width = bounds().width();
    m_containerView = new platform::View(QRectF(0, 0, width, 0));
    addSubview(m_containerView);

    // Read once and used for the start and both limits, so the starting date is exactly the latest
    // one allowed.
    const QDateTime now = platform::Clock::currentDateTime();
    m_picker = new platform::DatePicker(QRectF());
    m_picker->setBackgroundColor(Qt::white);
    // Only the top is set, to leave room for the button row; the picker keeps the size it has, and
    // the panel's height is worked out from it below.
    m_picker->setFrame(QRectF(QPointF(m_picker->frame().x(), kRowHeight), m_picker->frame().size()));
    m_picker->setLocale(QLocale(QStringLiteral("zh_CN")));
    m_picker->setDatePickerMode(platform::DatePicker::Mode::Date);
    m_picker->setDate(now, true);
    m_picker->setMinimumDate(now.addSecs(-kRangeSeconds));
    m_picker->setMaximumDate(now);
    m_containerView->addSubview(m_picker);

    m_buttonRow = new platform::View(QRectF(m_picker->frame().x(), 0, width, kRowHeight));
    m_buttonRow->setBackgroundColor(QColor(194, 159, 96));

    m_cancelButton = new platform::Button(platform::Button::Type::Custom);
    m_cancelButton->setFrame(QRectF(0, 0, kButtonWidth, m_buttonRow->frame().height()));
    m_cancelButton->setTitleFont(platform::Font::systemFont(14));
    m_cancelButton->setTitleColor(Qt::black);
    m_cancelButton->setTitle(QStringLiteral("取消"));
    m_cancelButton->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { actionCancel(); },
                              this);

    m_confirmButton = new platform::Button(platform::Button::Type::Custom);
    m_confirmButton->setFrame(
        QRectF(m_buttonRow->frame().width() - kButtonWidth, 0, kButtonWidth, m_buttonRow->frame().height()));
    m_confirmButton->setTitleFont(platform::Font::systemFont(14));
    m_confirmButton->setTitleColor(Qt::black);
    m_confirmButton->setTitle(QStringLiteral("确认"));
    m_confirmButton->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { actionReturn(); },
                               this);

    m_buttonRow->addSubview(m_cancelButton);
    m_buttonRow->addSubview(m_confirmButton);
    m_containerView->addSubview(m_buttonRow);
    // Done last because it needs both heights. With a 216 point picker the panel is 44 + 216 = 260
    // high; in a sheet 667 high its top rests at 667 when closed and at 407 when shown.
    QRectF panel = m_containerView->frame();
    panel.setHeight(m_buttonRow->frame().height() + m_picker->frame().height());
    panel.moveTop(bounds().height());
    m_containerView->setFrame(panel);
}

void KPDataPickerView::show()
{
    // Shown before the animation starts, because hidden leaves the sheet hidden when it finishes
    // and the slide would not be seen.
    setHidden(false);
    platform::View::animate(kSlideSeconds, 0, platform::AnimationBeginFromCurrentState, [this] {
        setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.6));
        QRectF panel = m_containerView->frame();
        panel.moveTop(bounds().height() - panel.height());
        m_containerView->setFrame(panel);
    });
}

void KPDataPickerView::hidden()
{
    // The completion runs after the slide, when the sheet may already be destroyed, so it goes
    // through a guarded pointer and not this.
    const QPointer<KPDataPickerView> self(this);
    platform::View::animate(
        kSlideSeconds, 0, platform::AnimationBeginFromCurrentState,
        [this] {
            setBackgroundColor(QColor(0, 0, 0, 0));
            QRectF panel = m_containerView->frame();
            panel.moveTop(bounds().height());
            m_containerView->setFrame(panel);
        },
        [self](bool finished) {
            // A show that took over must not end with the sheet hidden under the user.
            if (finished && self)
                self->setHidden(true);
        });
}

void KPDataPickerView::actionCancel()
{
    hidden();
}

void KPDataPickerView::actionReturn()
{
    // Calling an empty std::function throws, so without a block the button does nothing.
    if (m_completion)
        m_completion(formatterDate(m_picker->date()));
}

// The conversion comes before formatting because it can change the day: 20:00 UTC on the 5th is
// the 6th at UTC+8. In the pattern, capital MM is the month; small mm would be minutes.
QString KPDataPickerView::formatterDate(const QDateTime& date)
{
    return date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
}

bool KPDataPickerView::gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer*, const platform::Touch& touch)
{
    // The panel and its row are plain views, so the cast gives null for touches on them and using
    // the wheel does not close the sheet.
    return qobject_cast<KPDataPickerView*>(touch.view()) != nullptr;
}

#include "moc_KPDataPickerView.cpp"
