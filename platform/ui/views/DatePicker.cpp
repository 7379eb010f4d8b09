/*
 * Shows a date on a row of wheels and turns wheel choices back into a date kept within an optional
 * minimum and maximum. The mode and locale decide which units have wheels and in what order;
 * rebuild settles these and the day range, and Columns then answers the wheels' questions from
 * them. A wheel coming to rest goes through wheelChose to change, which clamps the date, puts the
 * wheels in line with it and reports a real difference. Dates set by code take the same path
 * without the event. Rows are always reckoned in local time.
 */
#include "platform/ui/views/DatePicker.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/views/PickerView.h"
#include "platform/ui/views/PickerViewWheel.h"

#include <algorithm>

namespace platform {

namespace {
constexpr double kRowHeight = 36;
// Without a minimum or a maximum the day wheel of date-and-time mode reaches this far.
constexpr qint64 kOpenDayRange = 3650;

// Chinese titles are built here with their unit signs; other languages use plain numbers and the
// locale's month and day names.
bool isChinese(const QLocale& locale)
{
    return locale.language() == QLocale::Chinese;
}

double weight(DatePicker::Unit unit)
{
    switch (unit) {
    case DatePicker::Unit::Year:
        return 1.25;
    case DatePicker::Unit::DayOfRange:
        return 2;
    default:
        return 1;
    }
}
}  // namespace

// Feeds the wheels from the picker's date and range, and hears them come to rest.
class DatePicker::Columns final : public PickerViewDataSource, public PickerViewDelegate {
public:
    explicit Columns(DatePicker* picker) : m_picker(picker) {}

    int numberOfComponentsInPickerView(PickerView*) override { return int(m_picker->m_units.size()); }
    int numberOfRowsInComponent(PickerView*, int component) override
    {
        return m_picker->rowCount(m_picker->m_units.value(component));
    }
    QString titleForRow(PickerView*, int row, int component) override
    {
        return m_picker->title(m_picker->m_units.value(component), row);
    }
    QColor titleColorForRow(PickerView*, int row, int component) override
    {
        return m_picker->rowOutOfRange(m_picker->m_units.value(component), row) ? QColor(205, 205, 205) : QColor();
    }
    double rowHeightForComponent(PickerView*, int) override { return kRowHeight; }
    double widthForComponent(PickerView* view, int component) override
    {
        // Each wheel gets its weight's share of the width. At 320 points, date-and-time mode has
        // weights 2, 1 and 1, which gives 160, 80 and 80.
        double total = 0;
        for (Unit unit : m_picker->m_units)
            total += weight(unit);
        return total > 0 ? view->bounds().width() * weight(m_picker->m_units.value(component)) / total : -1;
    }
    void didSelectRow(PickerView*, int row, int component) override
    {
        m_picker->wheelChose(m_picker->m_units.value(component), row);
    }

private:
    DatePicker* m_picker;
};

// An empty frame keeps its origin but takes the default size, the same one sizeThatFits reports.
DatePicker::DatePicker(const QRectF& frame, View* superview)
    : Control(frame.isEmpty() ? QRectF(frame.topLeft(), QSizeF(320, 216)) : frame, superview),
      m_columns(std::make_unique<Columns>(this))
{
    // The date must be set before rebuild, which takes the open ends of the day range from it.
    m_date = Clock::currentDateTime();
    setBackgroundColor(Qt::white);
    m_wheels = new PickerView(QRectF(QPointF(0, 0), bounds().size()), this);
    m_wheels->setShowsSelectionIndicator(true);
    rebuild();
}

DatePicker::~DatePicker()
{
    // The wheels go with the subviews and must not ask a half-destroyed picker for rows.
    m_wheels->setDelegate(nullptr);
    m_wheels->setDataSource(nullptr);
}

void DatePicker::setDatePickerMode(Mode mode)
{
    m_mode = mode;
    rebuild();
}

// An invalid bound means no limit. The maximum is applied last, so it wins if the minimum lies
// after it.
QDateTime DatePicker::clamp(const QDateTime& date) const
{
    QDateTime d = date;
    if (m_minimum.isValid() && d < m_minimum)
        d = m_minimum;
    if (m_maximum.isValid() && d > m_maximum)
        d = m_maximum;
    return d;
}

void DatePicker::setDate(const QDateTime& date, bool animated)
{
    change(date, animated, false);
}

// Pulls the current date up to the new minimum without sending a value-changed event, then
// rebuilds because the first year and the day range may have moved.
void DatePicker::setMinimumDate(const QDateTime& date)
{
    m_minimum = date;
    m_date = clamp(m_date);
    rebuild();
}

void DatePicker::setMaximumDate(const QDateTime& date)
{
    m_maximum = date;
    m_date = clamp(m_date);
    rebuild();
}

void DatePicker::setLocale(const QLocale& locale)
{
    m_locale = locale;
    rebuild();
}

// One step is a day in date mode and a minute in the others, so -90 in time mode goes back an hour
// and a half. It counts as a user's change: the result is clamped, and the event is sent if the
// date moved.
void DatePicker::turnBy(int steps)
{
    if (steps == 0)
        return;
    change(m_mode == Mode::Date ? m_date.addDays(steps) : m_date.addSecs(qint64(steps) * 60), false, true);
}

PickerViewWheel* DatePicker::wheel(Unit unit) const
{
    return m_wheels->wheelForComponent(int(m_units.indexOf(unit)));
}

QSizeF DatePicker::sizeThatFits(const QSizeF&) const
{
    return QSizeF(320, 216);
}

void DatePicker::layoutSubviews()
{
    Control::layoutSubviews();
    m_wheels->setFrame(bounds());
}

// --- Wheels

void DatePicker::rebuild()
{
    m_units.clear();
    switch (m_mode) {
    case Mode::Date: {
        // The locale's own order of year, month and day.
        const QString format = m_locale.dateFormat(QLocale::ShortFormat);
        // Sorting by where each letter first stands in the short format gives the wheel order:
        // dd/MM/yyyy has d at 0, M at 3 and y at 6, hence day, month, year.
        QList<std::pair<qsizetype, Unit>> order{{format.indexOf(QLatin1Char('y')), Unit::Year},
                                               {format.indexOf(QLatin1Char('M')), Unit::Month},
                                               {format.indexOf(QLatin1Char('d')), Unit::Day}};
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : order)
            m_units.append(entry.second);
        break;
    }
    case Mode::DateAndTime:
        m_units = {Unit::DayOfRange, Unit::Hour, Unit::Minute};
        break;
    case Mode::Time:
    case Mode::CountDownTimer:
        m_units = {Unit::Hour, Unit::Minute};
        break;
    }
    const QDate today = m_date.toLocalTime().date();
    // Open ends are measured from the date held at this moment and stay put until the next
    // rebuild, so rows keep their meaning while the wheels turn.
    m_rangeStart = m_minimum.isValid() ? m_minimum.toLocalTime().date() : today.addDays(-kOpenDayRange);
    m_rangeEnd = m_maximum.isValid() ? m_maximum.toLocalTime().date() : today.addDays(kOpenDayRange);
    // Keeps at least one row in the day range when the maximum lies before the minimum.
    if (m_rangeEnd < m_rangeStart)
        m_rangeEnd = m_rangeStart;
    // Columns answers from m_units and the range, so both must be complete before the wheels are
    // connected and rows selected.
    m_wheels->setDataSource(m_columns.get());
    m_wheels->setDelegate(m_columns.get());
    showDate(false);
}

QDate DatePicker::firstDay() const
{
    return m_minimum.isValid() ? m_minimum.toLocalTime().date() : QDate();
}

QDate DatePicker::lastDay() const
{
    return m_maximum.isValid() ? m_maximum.toLocalTime().date() : QDate();
}

int DatePicker::firstYear() const
{
    return firstDay().isValid() ? firstDay().year() : 1;
}

int DatePicker::lastYear() const
{
    // Without limits the year wheel runs from 1 to 9999; the larger of the two keeps the row count
    // at one or more when the limits are crossed.
    return std::max(firstYear(), lastDay().isValid() ? lastDay().year() : 9999);
}

int DatePicker::rowCount(Unit unit) const
{
    switch (unit) {
    case Unit::Year:
        return lastYear() - firstYear() + 1;
    case Unit::Month:
        return 12;
    case Unit::Day:
        // The only count that depends on the current date: 28 to 31 rows by month, which is why
        // showDate compares it with the wheel's.
        return m_date.toLocalTime().date().daysInMonth();
    case Unit::DayOfRange:
        // Both end days count, so a range open on both sides has 3650 + 3650 + 1 = 7301 rows.
        return int(m_rangeStart.daysTo(m_rangeEnd)) + 1;
    case Unit::Hour:
        return 24;
    case Unit::Minute:
        return 60;
    }
    return 0;
}

// The inverse of the mapping in wheelChose; the two must change together. With a first year of
// 2020, 2024 is row 4, and March is row 2.
int DatePicker::rowOf(Unit unit, const QDateTime& local) const
{
    switch (unit) {
    case Unit::Year:
        return local.date().year() - firstYear();
    case Unit::Month:
        return local.date().month() - 1;
    case Unit::Day:
        return local.date().day() - 1;
    case Unit::DayOfRange:
        return int(m_rangeStart.daysTo(local.date()));
    case Unit::Hour:
        return local.time().hour();
    case Unit::Minute:
        return local.time().minute();
    }
    return 0;
}

QString DatePicker::title(Unit unit, int row) const
{
    const bool chinese = isChinese(m_locale);
    switch (unit) {
    case Unit::Year:
        return chinese ? QStringLiteral("%1年").arg(firstYear() + row) : QString::number(firstYear() + row);
    case Unit::Month:
        return chinese ? QStringLiteral("%1月").arg(row + 1) : m_locale.standaloneMonthName(row + 1, QLocale::ShortFormat);
    case Unit::Day:
        return chinese ? QStringLiteral("%1日").arg(row + 1) : QString::number(row + 1);
    case Unit::DayOfRange: {
        const QDate day = m_rangeStart.addDays(row);
        // Today is looked up on each call, so the word moves to the next day when titles are asked
        // for after midnight.
        if (day == Clock::currentDateTime().toLocalTime().date())
            return chinese ? QStringLiteral("今天") : QStringLiteral("Today");
        return m_locale.toString(day, chinese ? QStringLiteral("M月d日 ddd") : QStringLiteral("ddd MMM d"));
    }
    case Unit::Hour:
    case Unit::Minute:
        // Padded to two digits, so row 7 reads 07.
        return QStringLiteral("%1").arg(row, 2, 10, QLatin1Char('0'));
    }
    return {};
}

// Tells whether a row's whole span lies beyond a limit, which Columns shows in grey. With a
// maximum of 15 March 10:30 and the date in that year, March stays normal because it begins before
// the limit, while April is grey. Such rows can still be turned to; the clamp in change then
// brings the date back.
bool DatePicker::rowOutOfRange(Unit unit, int row) const
{
    const QDateTime local = m_date.toLocalTime();
    const QDate date = local.date();
    // The first and last moment the row stands for, the other wheels as they are.
    QDateTime from;
    QDateTime to;
    switch (unit) {
    case Unit::Year:
    case Unit::Month: {
        const int year = unit == Unit::Year ? firstYear() + row : date.year();
        const QDate first = unit == Unit::Year ? QDate(year, 1, 1) : QDate(year, row + 1, 1);
        const QDate last = unit == Unit::Year ? QDate(year, 12, 31) : first.addDays(first.daysInMonth() - 1);
        from = QDateTime(first, QTime(0, 0));
        to = QDateTime(last, QTime(23, 59, 59, 999));
        break;
    }
    case Unit::Day:
    case Unit::DayOfRange: {
        const QDate day = unit == Unit::Day ? QDate(date.year(), date.month(), row + 1) : m_rangeStart.addDays(row);
        from = QDateTime(day, QTime(0, 0));
        to = QDateTime(day, QTime(23, 59, 59, 999));
        break;
    }
    case Unit::Hour:
        from = QDateTime(date, QTime(row, 0));
        to = QDateTime(date, QTime(row, 59, 59, 999));
        break;
    case Unit::Minute:
        from = QDateTime(date, QTime(local.time().hour(), row));
        to = QDateTime(date, QTime(local.time().hour(), row, 59, 999));
        break;
    }
    return (m_maximum.isValid() && from > m_maximum) || (m_minimum.isValid() && to < m_minimum);
}

void DatePicker::showDate(bool animated)
{
    const QDateTime local = m_date.toLocalTime();
    for (int c = 0; c < m_units.size(); ++c) {
        PickerViewWheel* turning = m_wheels->wheelForComponent(c);
        // Moving from January to February changes the number of days, so the day wheel needs its
        // rows again before one is selected.
        if (m_units[c] == Unit::Day && turning && turning->numberOfRows() != rowCount(Unit::Day))
            m_wheels->reloadComponent(c);
        // A wheel still turning under momentum says where it stops when it gets there.
        if (turning && (turning->isDragging() || turning->isDecelerating()))
            continue;
        m_wheels->selectRow(rowOf(m_units[c], local), c, animated);
    }
    // Which rows are grey depends on the whole date, so a turn of one wheel can alter the colours
    // on the others.
    m_wheels->redrawRows();
}

// Starts from the current date and replaces only the part the wheel stands for; hour and minute
// choices keep the seconds and milliseconds.
void DatePicker::wheelChose(Unit unit, int row)
{
    const QDateTime local = m_date.toLocalTime();
    int year = local.date().year();
    int month = local.date().month();
    int day = local.date().day();
    QTime time = local.time();
    QDate chosen;
    switch (unit) {
    case Unit::Year:
        year = firstYear() + row;
        break;
    case Unit::Month:
        month = row + 1;
        break;
    case Unit::Day:
        day = row + 1;
        break;
    case Unit::DayOfRange:
        chosen = m_rangeStart.addDays(row);
        break;
    case Unit::Hour:
        time = QTime(row, time.minute(), time.second(), time.msec());
        break;
    case Unit::Minute:
        time = QTime(time.hour(), row, time.second(), time.msec());
        break;
    }
    // Only the day-range wheel sets a full date above. For the rest the day is cut to the month's
    // length, so 31 January with February chosen becomes 28 or 29 February instead of an invalid
    // date.
    if (!chosen.isValid())
        chosen = QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth()));
    change(QDateTime(chosen, time), true, true);
}

// The wheels are brought in line even when the date ends up unchanged. If the date already sits at
// a maximum of 10 March 12:00 and the day wheel is turned to 20, the clamp gives 10 March again,
// the wheel goes back and no event is sent. The event comes last, so actions find the new date
// already stored.
void DatePicker::change(const QDateTime& date, bool animated, bool notify)
{
    const QDateTime before = m_date;
    m_date = clamp(date);
    showDate(animated);
    if (notify && m_date != before)
        sendActionsForControlEvents(ControlEventValueChanged);
}

}  // namespace platform

#include "moc_DatePicker.cpp"
