#pragma once
// A bottom sheet for picking a calendar date: it covers its owner's view, dims it and
// slides up a panel with a cancel and a confirm button over a date wheel. The wheel
// offers the 35,600 days up to the moment the sheet was built and starts there.
// Confirm hands the date as "yyyy-MM-dd" text to the completion block and leaves the
// sheet up (the owner calls hidden when done); cancel and a tap on the dimmed area
// close it. Owned by the owner's view; kept there between showings. Main thread only.

#include "platform/ui/gestures/GestureRecognizer.h"
#include "platform/ui/views/View.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace platform {
class Button;
class DatePicker;
class TapGestureRecognizer;
}  // namespace platform

class KPDataPickerView : public platform::View, public platform::GestureRecognizerDelegate {
    Q_OBJECT
public:
    // How far back the wheel reaches: 35,600 days.
    static constexpr qint64 kRangeSeconds = 3075840000LL;

    explicit KPDataPickerView(const QRectF& frame, platform::View* superview = nullptr);

    [[nodiscard]] std::function<void(const QString&)> pickerCompletionBlock() const { return m_completion; }
    void setPickerCompletionBlock(std::function<void(const QString&)> block) { m_completion = std::move(block); }

    // Shows the sheet, darkens it to black at 0.6 and rests the panel on the bottom edge,
    // over 0.3 s from wherever it is.
    void show();
    // Clears the dimming and slides the panel below the bottom edge over 0.3 s from
    // wherever it is, then hides the sheet (unless a show took over meanwhile).
    void hidden();
    // The cancel button.
    void actionCancel();
    // The confirm button: the completion block hears the wheel's date; nothing else.
    void actionReturn();
    // The date as "yyyy-MM-dd" (calendar year, two-digit month and day) in the device's
    // time zone, with Latin digits.
    [[nodiscard]] static QString formatterDate(const QDateTime& date);

    // Only touches on the sheet itself (the dimmed area) reach the tap that closes it.
    bool gestureRecognizerShouldReceiveTouch(platform::GestureRecognizer* recognizer,
                                             const platform::Touch& touch) override;

    [[nodiscard]] platform::DatePicker* picker() const { return m_picker; }
    [[nodiscard]] platform::View* containerView() const { return m_containerView; }
    [[nodiscard]] platform::View* buttonRow() const { return m_buttonRow; }
    [[nodiscard]] platform::Button* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] platform::Button* confirmButton() const { return m_confirmButton; }
    [[nodiscard]] platform::TapGestureRecognizer* tapGesture() const { return m_tapGesture; }

private:
    void initialization();

    std::function<void(const QString&)> m_completion;
    platform::DatePicker* m_picker = nullptr;
    platform::View* m_containerView = nullptr;
    platform::View* m_buttonRow = nullptr;
    platform::Button* m_cancelButton = nullptr;
    platform::Button* m_confirmButton = nullptr;
    platform::TapGestureRecognizer* m_tapGesture = nullptr;
};
