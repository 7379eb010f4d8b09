#pragma once
// A date and time picker made of wheels, as a phone's: in date mode a year, a month and
// a day wheel (in the locale's order), in time mode hours and minutes, in date-and-time
// mode a wheel of days with hours and minutes. Each wheel turns on its own and carries
// on with momentum after a flick, so any date of a range a century long is a few
// gestures away. A date outside the minimum and maximum turns the wheels back to the
// nearest allowed one; rows outside the range are drawn pale. The day wheel has the
// days of the chosen month. ValueChanged follows every change a user makes.
// 320 x 216 points by default. Main thread only.

#include "platform/ui/views/Control.h"

#include <QDateTime>
#include <QList>
#include <QLocale>

#include <memory>

namespace platform {

class PickerView;
class PickerViewWheel;

class DatePicker : public Control {
    Q_OBJECT
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };
    // What a wheel turns through.
    enum class Unit { Year, Month, Day, DayOfRange, Hour, Minute };

    explicit DatePicker(const QRectF& frame = QRectF(), View* superview = nullptr);
    ~DatePicker() override;

    [[nodiscard]] Mode datePickerMode() const { return m_mode; }
    void setDatePickerMode(Mode mode);
    [[nodiscard]] QDateTime date() const { return m_date; }
    // Kept within the minimum and maximum; sends no ValueChanged.
    void setDate(const QDateTime& date, bool animated = false);
    [[nodiscard]] QDateTime minimumDate() const { return m_minimum; }
    void setMinimumDate(const QDateTime& date);
    [[nodiscard]] QDateTime maximumDate() const { return m_maximum; }
    void setMaximumDate(const QDateTime& date);
    [[nodiscard]] QLocale locale() const { return m_locale; }
    void setLocale(const QLocale& locale);

    // Moves by steps (days in date mode, minutes otherwise) and sends ValueChanged, as
    // turning the wheels that far would.
    void turnBy(int steps);

    // The wheels, left to right, and the wheel of a unit (null when the mode has none).
    [[nodiscard]] QList<Unit> units() const { return m_units; }
    [[nodiscard]] PickerViewWheel* wheel(Unit unit) const;
    [[nodiscard]] PickerView* pickerView() const { return m_wheels; }

    [[nodiscard]] QSizeF sizeThatFits(const QSizeF& size) const override;
    void layoutSubviews() override;

private:
    class Columns;
    friend class Columns;

    void rebuild();
    void showDate(bool animated);
    // A wheel came to rest: the date its rows name, brought into range.
    void wheelChose(Unit unit, int row);
    void change(const QDateTime& date, bool animated, bool notify);
    [[nodiscard]] QDateTime clamp(const QDateTime& date) const;
    [[nodiscard]] int rowCount(Unit unit) const;
    [[nodiscard]] int rowOf(Unit unit, const QDateTime& local) const;
    [[nodiscard]] QString title(Unit unit, int row) const;
    [[nodiscard]] bool rowOutOfRange(Unit unit, int row) const;
    [[nodiscard]] QDate firstDay() const;
    [[nodiscard]] QDate lastDay() const;
    [[nodiscard]] int firstYear() const;
    [[nodiscard]] int lastYear() const;

    Mode m_mode = Mode::DateAndTime;
    QDateTime m_date;
    QDateTime m_minimum;
    QDateTime m_maximum;
    QLocale m_locale;
    QList<Unit> m_units;
    std::unique_ptr<Columns> m_columns;
    PickerView* m_wheels = nullptr;
    // The days the day-of-range wheel offers, fixed when it is built.
    QDate m_rangeStart;
    QDate m_rangeEnd;
};

}  // namespace platform
