// The date picker sheet: its panel, range, completion text and closing rules.

#include "ui/KPDataPickerView.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/DatePicker.h"
#include "platform/ui/views/PickerView.h"
#include "platform/ui/views/PickerViewWheel.h"
#include "tests/ui/carousel/CarouselTestSupport.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <ctime>

namespace {

using platform::TestDriver;

using Unit = platform::DatePicker::Unit;

// Tests a date sheet whose panel slides up from the bottom edge: its layout, the days its wheels
// reach, the text that confirm hands over and the taps that close it. makeSheet() puts a sheet
// into the shown window, turn() makes one finger gesture on a wheel, and turnUntil() repeats it
// until a value is reached. Tests that touch the sheet call show() first, because the panel waits
// below the edge until then. Time comes from platform::Clock and is advanced by hand, which lets a
// test look at the panel halfway through its movement.
class DataPickerTest : public carouseltest::WindowTest {
protected:
    KPDataPickerView* makeSheet()
    {
        auto* owner = new platform::View(QRectF(0, 0, 320, 568), window.get());
        // These bounds fix both places of the panel: its top waits at 568, the bottom edge, and
        // rests at 568 - 260 = 308 once shown.
        auto* sheet = new KPDataPickerView(owner->bounds());
        owner->addSubview(sheet);
        return sheet;
    }
    // Converted to local time first, because the day in UTC can differ from the day the wheels and
    // the text show.
    static QDate shownDay(platform::DatePicker* picker) { return picker->date().toLocalTime().date(); }
    // One gesture of a finger on a wheel that moves it by about rows (positive: to
    // earlier rows, the finger going down). A few rows: a slow drag held still before
    // lifting, so nothing carries on. More: a flick, harder the further it must go.
    void turn(platform::DatePicker* picker, Unit unit, int rows)
    {
        platform::PickerViewWheel* wheel = picker->wheel(unit);
        // A fatal check returns from turn() only; the calling test runs on after it.
        ASSERT_NE(wheel, nullptr);
        // Touches are sent in window coordinates, and the null view asks for those.
        const QPointF centre = wheel->convertPointToView(wheel->bounds().center(), nullptr);
        const double sign = rows > 0 ? 1 : -1;
        if (std::abs(rows) <= 4) {
            // The first move only starts the drag (past the pan's hysteresis); the wheel
            // follows the finger from there.
            const QPointF from = centre - QPointF(0, sign * 80);
            // For four rows the finger runs from 80 points before the centre, through 68 before
            // it, to 76 past it, since 4 * 36 = 144. That keeps the path within half the picker's
            // height of 216.
            const QPointF started = from + QPointF(0, sign * 12);
            TestDriver::press(window.get(), from);
            platform::Clock::advance(40);
            TestDriver::move(window.get(), started);
            // Each position is worked out from the starting point, not from the last move, so the
            // eighth lands on exactly 36 points per row.
            for (int i = 1; i <= 8; ++i) {
                platform::Clock::advance(40);
                TestDriver::move(window.get(), started + QPointF(0, sign * std::abs(rows) * 36.0 * i / 8));
            }
            // The pause without a move lets the finger's speed die away; a release straight after
            // the last move would count as a flick.
            platform::Clock::advance(300);
            TestDriver::release(window.get(), started + QPointF(0, sign * std::abs(rows) * 36.0));
        } else {
            // The wheel runs on for 499 ms of its speed at release (0.998 per ms).
            const double finger = 60;
            // The finger covers 60 points and the run-on must cover the rest, so the time follows
            // from 499 * 60 / ms = rows * 36 - 60. For 30 rows that is 29940 / 1020, about 29 ms.
            // More than four rows keep the divisor positive. The floor of 8 ms is reached beyond
            // 105 rows, where one gesture falls short and turnUntil() has to repeat it.
            const double ms = std::max(8.0, 499 * finger / (std::abs(rows) * 36.0 - finger));
            TestDriver::drag(window.get(), centre - QPointF(0, sign * finger / 2), centre + QPointF(0, sign * finger / 2),
                             4, ms / 1000.0);
        }
        // The wheel must have come to rest before a caller reads the date.
        TestDriver::settle();
    }
    // Turns the wheel of unit until value() reaches target; answers the gestures used.
    int turnUntil(platform::DatePicker* picker, Unit unit, const std::function<int()>& value, int target)
    {
        int gestures = 0;
        // The limit of ten ends the loop when a wheel can't reach the target; the caller's own
        // checks then report the wrong date.
        while (value() != target && gestures < 10) {
            // The difference has the sign turn() expects: from 2020 to 1990 it is 30, a turn to
            // earlier rows.
            turn(picker, unit, value() - target);
            ++gestures;
        }
        return gestures;
    }
};

TEST_F(DataPickerTest, ThePanelWaitsBelowTheBottomEdgeWithButtonsOverTheWheel)
{
    KPDataPickerView* sheet = makeSheet();
    EXPECT_FALSE(sheet->backgroundColor().isValid());  // clear until the first show
    EXPECT_FALSE(sheet->isHidden());
    platform::DatePicker* wheel = sheet->picker();
    // The wheel starts under the button row of 44 points, and 44 + 216 gives the panel's height of
    // 260.
    EXPECT_EQ(wheel->frame(), QRectF(0, 44, 320, 216));
    EXPECT_EQ(wheel->datePickerMode(), platform::DatePicker::Mode::Date);
    EXPECT_EQ(wheel->locale().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(wheel->backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(sheet->containerView()->frame(), QRectF(0, 568, 320, 260));
    EXPECT_EQ(sheet->buttonRow()->frame(), QRectF(0, 0, 320, 44));
    EXPECT_EQ(sheet->buttonRow()->backgroundColor(), QColor(194, 159, 96));
    EXPECT_EQ(sheet->cancelButton()->frame(), QRectF(0, 0, 86, 44));
    EXPECT_EQ(sheet->confirmButton()->frame(), QRectF(234, 0, 86, 44));
    EXPECT_EQ(sheet->cancelButton()->currentTitle(), QStringLiteral("取消"));
    EXPECT_EQ(sheet->confirmButton()->currentTitle(), QStringLiteral("确认"));
    EXPECT_EQ(sheet->confirmButton()->currentTitleColor(), QColor(Qt::black));

    sheet->show();
    EXPECT_EQ(sheet->backgroundColor(), QColor::fromRgbF(0, 0, 0, 0.6));
    EXPECT_EQ(sheet->containerView()->frame(), QRectF(0, 308, 320, 260));
}

TEST_F(DataPickerTest, TheWheelCoversTheDaysUpToTheMomentTheSheetWasBuilt)
{
    // Moves the clock off its start, so a sheet that took its date from anything but the moment of
    // building would be 5 seconds out.
    platform::Clock::advance(5000);
    const QDateTime built = platform::Clock::currentDateTime();
    KPDataPickerView* sheet = makeSheet();
    platform::DatePicker* wheel = sheet->picker();
    EXPECT_EQ(wheel->date(), built);
    EXPECT_EQ(wheel->maximumDate(), built);
    // 35600 days of 86400 seconds each. The number is beyond the range of a 32-bit int, hence the
    // LL.
    EXPECT_EQ(wheel->minimumDate(), built.addSecs(-3075840000LL));
    // Days are counted in UTC, where a change to summer time can't shift the result by one.
    EXPECT_EQ(wheel->minimumDate().toUTC().daysTo(built.toUTC()), 35600);

    // The range stays the one fixed at building; the wheel stops at both ends.
    platform::Clock::advance(3 * 24 * 3600 * 1000LL);
    // Three days have passed, so two days forward would succeed if the upper end followed the
    // clock.
    wheel->turnBy(2);
    EXPECT_EQ(wheel->date(), built);
    wheel->turnBy(-40000);
    EXPECT_EQ(wheel->date(), built.addSecs(-3075840000LL));
}

TEST_F(DataPickerTest, ABirthdayThirtyYearsBackIsAFewGesturesAway)
{
    KPDataPickerView* sheet = makeSheet();
    sheet->show();
    platform::DatePicker* picker = sheet->picker();
    EXPECT_EQ(picker->units(), (QList<Unit>{Unit::Year, Unit::Month, Unit::Day}));
    int changes = 0;
    picker->addTarget(platform::ControlEventValueChanged, [&changes](platform::Control*) { ++changes; }, picker);

    const QDate birthday(shownDay(picker).year() - 30, 5, 18);
    // Year and month are turned before the day, because either may shorten the day wheel and pull
    // the day back.
    const int yearGestures =
        turnUntil(picker, Unit::Year, [&] { return shownDay(picker).year(); }, birthday.year());
    const int monthGestures =
        turnUntil(picker, Unit::Month, [&] { return shownDay(picker).month(); }, birthday.month());
    const int dayGestures = turnUntil(picker, Unit::Day, [&] { return shownDay(picker).day(); }, birthday.day());
    EXPECT_EQ(shownDay(picker), birthday);
    // One flick is aimed at all thirty rows; two more gestures are allowed for putting right where
    // it stops.
    EXPECT_LE(yearGestures, 3);
    EXPECT_LE(yearGestures + monthGestures + dayGestures, 8);
    EXPECT_GE(changes, 3);

    QStringList texts;
    sheet->setPickerCompletionBlock([&texts](const QString& text) { texts << text; });
    ASSERT_TRUE(TestDriver::tap(sheet->confirmButton()));
    EXPECT_EQ(texts, QStringList{birthday.toString(QStringLiteral("yyyy-MM-dd"))});
}

TEST_F(DataPickerTest, TheDayWheelFollowsTheMonthAndTheRangeTurnsWheelsBack)
{
    KPDataPickerView* sheet = makeSheet();
    sheet->show();
    platform::DatePicker* picker = sheet->picker();
    const QDateTime built = picker->maximumDate();
    struct Step {
        const char* what;
        QDate start;
        Unit unit;
        int rows;  // positive: to earlier rows
        QDate expected;
        int days;  // rows of the day wheel afterwards
    };
    // January 31 has no counterpart in February, so the turn must settle on the last day there is,
    // the 29th in 2016.
    const QDate leapDay(2016, 1, 31);
    const Step steps[] = {
        {"January 31 to February of a leap year", leapDay, Unit::Month, -1, QDate(2016, 2, 29), 29},
        {"February 29 to a year without one", QDate(2016, 2, 29), Unit::Year, 1, QDate(2015, 2, 28), 28},
        {"two days back", QDate(2015, 2, 28), Unit::Day, 2, QDate(2015, 2, 26), 28},
        {"a month after the day the sheet was built", built.toLocalTime().date(), Unit::Month, -1,
         built.toLocalTime().date(), built.toLocalTime().date().daysInMonth()},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Noon stays clear of midnight, so no small shift of the time can change the day.
        picker->setDate(QDateTime(step.start, QTime(12, 0)));
        turn(picker, step.unit, step.rows);
        EXPECT_EQ(shownDay(picker), step.expected);
        EXPECT_EQ(picker->wheel(Unit::Day)->numberOfRows(), step.days);
        // Every wheel rests on the row of the date it shows.
        for (Unit unit : picker->units()) {
            platform::PickerViewWheel* wheel = picker->wheel(unit);
            // Compares the row standing in the band with the row the picker holds as selected.
            // They would differ if a date was corrected without turning its wheel back.
            EXPECT_EQ(wheel->rowInBand(), picker->pickerView()->selectedRowInComponent(int(picker->units().indexOf(unit))));
        }
        // Rows count from 0, so February stands on row 1 and the 29th on row 28.
        EXPECT_EQ(picker->wheel(Unit::Month)->rowInBand(), step.expected.month() - 1);
        EXPECT_EQ(picker->wheel(Unit::Day)->rowInBand(), step.expected.day() - 1);
    }
    EXPECT_LE(picker->date(), built);
    // The year wheel ends with the year the sheet was built, and starts 35,600 days before.
    EXPECT_EQ(picker->wheel(Unit::Year)->numberOfRows(),
              built.toLocalTime().date().year() - picker->minimumDate().toLocalTime().date().year() + 1);
}

TEST_F(DataPickerTest, DatesBecomeCalendarYearMonthDay)
{
    const std::pair<QDate, const char*> cases[] = {
        {QDate(2014, 12, 29), "2014-12-29"},  // its week belongs to 2015; the calendar year does not
        {QDate(2014, 12, 31), "2014-12-31"},
        {QDate(2016, 1, 1), "2016-01-01"},    // its week belongs to 2015
        {QDate(2016, 2, 29), "2016-02-29"},
        {QDate(1950, 7, 4), "1950-07-04"},
    };
    for (const auto& [date, text] : cases)
        EXPECT_EQ(KPDataPickerView::formatterDate(QDateTime(date, QTime(12, 0))), QString::fromLatin1(text));
}

TEST_F(DataPickerTest, TheTextIsTheDayInTheDevicesTimeZone)
{
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Asia/Shanghai");
    // The C library keeps its own copy of the zone and reads TZ again only on this call, so it is
    // needed after the restore below as well.
    tzset();
    // 20:00 UTC is 04:00 on the next day in Shanghai, which is eight hours ahead, so day, month
    // and year all change.
    const QDateTime evening(QDate(2014, 12, 31), QTime(20, 0), QTimeZone::utc());
    EXPECT_EQ(KPDataPickerView::formatterDate(evening), QStringLiteral("2015-01-01"));
    // A null value means TZ was not set at all, which differs from set but empty. The check above
    // is not a fatal one, so the zone is put back even when it fails.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

TEST_F(DataPickerTest, ConfirmHandsTheWheelsDateAndLeavesTheSheetUp)
{
    KPDataPickerView* sheet = makeSheet();
    sheet->show();
    sheet->picker()->setDate(QDateTime(QDate(2014, 12, 29), QTime(9, 30)));

    // Without a block, nothing happens.
    ASSERT_TRUE(TestDriver::tap(sheet->confirmButton()));
    EXPECT_FALSE(sheet->isHidden());

    QStringList texts;
    sheet->setPickerCompletionBlock([&texts](const QString& text) { texts << text; });
    ASSERT_TRUE(TestDriver::tap(sheet->confirmButton()));
    // Exactly one text: the tap made before the block was set is not delivered later.
    EXPECT_EQ(texts, QStringList{QStringLiteral("2014-12-29")});
    EXPECT_FALSE(sheet->isHidden());
    EXPECT_EQ(sheet->containerView()->frame().y(), 308);

    // The owner closes it when the service has taken the date.
    sheet->hidden();
    // True straight away because animations finish at once here, unlike in the tests that call
    // setInstantAnimations(false).
    EXPECT_TRUE(sheet->isHidden());
    EXPECT_EQ(sheet->containerView()->frame().y(), 568);
    EXPECT_EQ(sheet->backgroundColor().alpha(), 0);
}

TEST_F(DataPickerTest, OnlyTheDimmedAreaAndCancelCloseTheSheet)
{
    KPDataPickerView* sheet = makeSheet();
    sheet->show();
    ASSERT_TRUE(TestDriver::tap(sheet->picker()));
    EXPECT_FALSE(sheet->isHidden());
    // The point lies between the two buttons, which cover 0 to 86 and 234 to 320, so it hits the
    // bare row.
    ASSERT_TRUE(TestDriver::tapAt(sheet->buttonRow(), QPointF(160, 22)));
    EXPECT_FALSE(sheet->isHidden());

    // y 150 is above the panel's top at 308, so the tap lands on the dimmed area.
    TestDriver::tapWindow(window.get(), QPointF(160, 150));
    EXPECT_TRUE(sheet->isHidden());

    // Shown again any number of times; cancel closes it too.
    sheet->show();
    EXPECT_FALSE(sheet->isHidden());
    ASSERT_TRUE(TestDriver::tap(sheet->cancelButton()));
    EXPECT_TRUE(sheet->isHidden());
}

TEST_F(DataPickerTest, HidingMidShowStartsWhereThePanelIs)
{
    platform::Testing::setInstantAnimations(false);
    KPDataPickerView* sheet = makeSheet();
    platform::View* panel = sheet->containerView();
    sheet->show();
    platform::Clock::advance(150);
    // The presentation gives the place on the screen during the movement. The centre runs from 568
    // + 130 = 698 up to 308 + 130 = 438, where 130 is half the panel's height.
    const double midway = panel->presentation().center.y();
    EXPECT_LT(midway, 568 + 130);  // moved up from its start
    EXPECT_GT(midway, 308 + 130);  // and not yet at rest

    sheet->hidden();
    // No time has passed since hidden(), so the panel must still be where it was; starting from
    // the resting place would make it jump to 438.
    EXPECT_NEAR(panel->presentation().center.y(), midway, 1.0);
    platform::Clock::advance(100);
    EXPECT_GT(panel->presentation().center.y(), midway);
    // The sheet may not disappear before the panel has left, or the way down would not be seen.
    EXPECT_FALSE(sheet->isHidden());
    platform::Clock::advance(250);
    EXPECT_TRUE(sheet->isHidden());
    EXPECT_DOUBLE_EQ(panel->presentation().center.y(), 568 + 130);
}

TEST_F(DataPickerTest, AShowThatCutsAHideShortKeepsTheSheetShown)
{
    platform::Testing::setInstantAnimations(false);
    KPDataPickerView* sheet = makeSheet();
    sheet->show();
    platform::Clock::advance(400);
    sheet->hidden();
    platform::Clock::advance(100);
    sheet->show();
    // Well past the end of the interrupted hide, which takes no more than 350 ms in the test
    // above. Its completion must not hide a sheet that has been shown again.
    platform::Clock::advance(1000);
    EXPECT_FALSE(sheet->isHidden());
    EXPECT_EQ(sheet->containerView()->frame().y(), 308);
}

}  // namespace
