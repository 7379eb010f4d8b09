// Hit testing and touch delivery: which view a point finds, what skips a view, and
// taps and gestures arriving through the window's scene.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/gestures/LongPressGestureRecognizer.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/gestures/SwipeGestureRecognizer.h"
#include "platform/ui/gestures/TapGestureRecognizer.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Touch.h"
#include "tests/support/TestEnvironment.h"

#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGuiApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace platform;

namespace {

class TouchLog : public View {
public:
    using View::View;
    QStringList log;
    void touchesBegan(const Touch& t) override { log << QStringLiteral("began %1").arg(t.tapCount()); }
    void touchesEnded(const Touch&) override { log << QStringLiteral("ended"); }
    void touchesCancelled(const Touch&) override { log << QStringLiteral("cancelled"); }
};

class HitTestTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        window = std::make_unique<Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        testsupport::Test::TearDown();
    }
    std::unique_ptr<Window> window;
};

TEST_F(HitTestTest, PointsFindTheFrontmostInteractiveView)
{
    auto* a = new View(QRectF(10, 10, 100, 100), window.get());
    auto* b = new View(QRectF(50, 50, 100, 100), a);  // reaches outside a
    auto* c = new View(QRectF(0, 0, 20, 20), b);
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(100, 100)), b);
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(65, 65)), c);
    // Outside a, b is not found even where it draws.
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(140, 140)), window.get());

    struct Case {
        const char* name;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const QList<Case> cases{
        {"hidden", [c] { c->setHidden(true); }, [c] { c->setHidden(false); }},
        {"transparent", [c] { c->setAlpha(0.005); }, [c] { c->setAlpha(1); }},
        {"not interactive", [c] { c->setUserInteractionEnabled(false); }, [c] { c->setUserInteractionEnabled(true); }},
    };
    for (const Case& k : cases) {
        k.change();
        EXPECT_EQ(window->hitTestWindowPoint(QPointF(65, 65)), b) << k.name;
        k.undo();
    }
    // A non-interactive parent hides its children from touches.
    b->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(65, 65)), a);
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(2, 2)), window.get());
}

TEST_F(HitTestTest, TransformsAndBoundsOriginsMoveWhatIsHit)
{
    auto* v = new View(QRectF(100, 100, 40, 40), window.get());
    v->setTransform(QTransform::fromScale(2, 2));  // about the centre: covers 80..160
    EXPECT_EQ(v->frame(), QRectF(80, 80, 80, 80));
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(85, 85)), v);
    EXPECT_EQ(v->convertPointFromView(QPointF(80, 80), nullptr), QPointF(0, 0));

    auto* scroller = new View(QRectF(0, 300, 320, 100), window.get());
    auto* inside = new View(QRectF(0, 200, 50, 50), scroller);
    scroller->setBounds(QRectF(0, 200, 320, 100));  // scrolled down by 200
    EXPECT_EQ(inside->convertPointToView(QPointF(0, 0), nullptr), QPointF(0, 300));
    EXPECT_EQ(window->hitTestWindowPoint(QPointF(10, 310)), inside);
}

TEST_F(HitTestTest, ButtonsFireOnTouchUpInsideOnlyWhenReachable)
{
    auto* button = new Button(QRectF(20, 20, 100, 44), window.get());
    button->setTitle(QStringLiteral("确定"));
    QStringList events;
    button->addTarget(ControlEventTouchDown, [&](Control*) { events << QStringLiteral("down"); });
    button->addTarget(ControlEventTouchUpInside, [&](Control*) { events << QStringLiteral("up"); });
    EXPECT_TRUE(TestDriver::tap(TestDriver::findViewByText(QStringLiteral("确定"))));
    EXPECT_EQ(events, (QStringList{"down", "up"}));

    // Dragged far away, the lift is outside.
    events.clear();
    TestDriver::drag(window.get(), QPointF(70, 40), QPointF(300, 500), 5, 0.1);
    EXPECT_EQ(events, (QStringList{"down"}));

    // Covered, it receives nothing.
    events.clear();
    new View(QRectF(0, 0, 320, 100), window.get());
    EXPECT_FALSE(TestDriver::tap(button));
    EXPECT_TRUE(events.isEmpty());

    // Disabled, it takes no touch.
    auto* other = new Button(QRectF(20, 200, 100, 44), window.get());
    bool tapped = false;
    other->addTarget(ControlEventTouchUpInside, [&](Control*) { tapped = true; });
    other->setEnabled(false);
    TestDriver::tapWindow(window.get(), QPointF(50, 220));
    EXPECT_FALSE(tapped);
}

// A bar fading out takes the taps of its button for as long as it can be seen, and one
// fading in from its first frame; once it is gone, taps reach what lies under it.
TEST_F(HitTestTest, AFadingViewTakesTapsWhileItCanBeSeen)
{
    Testing::setInstantAnimations(false);
    auto* under = new Button(QRectF(0, 0, 320, 100), window.get());
    auto* bar = new View(QRectF(0, 20, 320, 44), window.get());
    auto* back = new Button(QRectF(8, 10, 30, 24), bar);
    QStringList taps;
    under->addTarget(ControlEventTouchUpInside, [&](Control*) { taps << QStringLiteral("under"); });
    back->addTarget(ControlEventTouchUpInside, [&](Control*) { taps << QStringLiteral("back"); });
    const struct {
        const char* name;
        double from;
        qint64 after;  // ms into the 350 ms fade
        const char* tapped;
    } cases[] = {
        {"fading out, its first frame", 1, 0, "back"}, {"fading out, half way", 1, 175, "back"},
        {"fading out, nearly gone", 1, 300, "back"},   {"faded out", 1, 400, "under"},
        {"fading in, its first frame", 0, 0, "back"},  {"fading in, half way", 0, 175, "back"},
    };
    for (const auto& c : cases) {
        View::performWithoutAnimation([&] { bar->setAlpha(c.from); });
        View::animate(0.35, [&] { bar->setAlpha(1 - c.from); });
        Clock::advance(c.after);
        taps.clear();
        TestDriver::tapWindow(window.get(), QPointF(20, 42));
        EXPECT_EQ(taps.join(QLatin1Char(' ')).toStdString(), c.tapped) << c.name;
        Clock::advance(400);
    }

    // Sliding away as it fades, it is found where it is drawn.
    View::animate(0.35, [&] {
        bar->setFrame(bar->frame().translated(0, 40));
        bar->setAlpha(0);
    });
    Clock::advance(100);
    taps.clear();
    TestDriver::tapWindow(window.get(), back->mapToScene(back->boundingRect().center()));
    EXPECT_EQ(taps, QStringList{QStringLiteral("back")});
}

// A release the scene never saw (it went to another window, or the view changed under
// the finger) must not swallow the next click: the next press starts a touch of its
// own, and a move with the button up ends the one left held.
TEST_F(HitTestTest, AClickWhoseReleaseNeverCameLeavesTheNextClickActing)
{
    auto* button = new Button(QRectF(20, 20, 100, 44), window.get());
    int taps = 0;
    button->addTarget(ControlEventTouchUpInside, [&](Control*) { ++taps; });
    const auto mouse = [&](QEvent::Type type, QPointF point, Qt::MouseButtons held) {
        QGraphicsSceneMouseEvent event(type);
        event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
        event.setButtons(held);
        event.setScenePos(window->mapToScene(point));
        QCoreApplication::sendEvent(window->scene(), &event);
    };
    const QPointF inside(70, 42);
    mouse(QEvent::GraphicsSceneMousePress, QPointF(200, 400), Qt::LeftButton);
    mouse(QEvent::GraphicsSceneMousePress, inside, Qt::LeftButton);
    mouse(QEvent::GraphicsSceneMouseRelease, inside, Qt::NoButton);
    EXPECT_EQ(taps, 1);

    mouse(QEvent::GraphicsSceneMousePress, inside, Qt::LeftButton);
    mouse(QEvent::GraphicsSceneMouseMove, QPointF(200, 400), Qt::NoButton);
    mouse(QEvent::GraphicsSceneMouseRelease, inside, Qt::NoButton);
    EXPECT_EQ(taps, 1);
    mouse(QEvent::GraphicsSceneMousePress, inside, Qt::LeftButton);
    mouse(QEvent::GraphicsSceneMouseRelease, inside, Qt::NoButton);
    EXPECT_EQ(taps, 2);
}

TEST_F(HitTestTest, TouchesGoUpTheResponderChainAndCountTaps)
{
    auto* target = new TouchLog(QRectF(0, 0, 200, 200), window.get());
    auto* label = new View(QRectF(10, 10, 50, 50), target);
    label->setUserInteractionEnabled(false);
    TestDriver::tapWindow(window.get(), QPointF(20, 20));
    TestDriver::tapWindow(window.get(), QPointF(22, 22));
    EXPECT_EQ(target->log, (QStringList{"began 1", "ended", "began 2", "ended"}));
    Clock::advance(1000);
    TestDriver::tapWindow(window.get(), QPointF(20, 20));
    EXPECT_EQ(target->log.mid(4), (QStringList{"began 1", "ended"}));
}

// Clicks are counted by the times their events carry: two a second apart that a busy
// client gets to at once stay two single taps, two close together make a double tap.
TEST_F(HitTestTest, ClicksAreCountedByTheTimesTheirEventsCarry)
{
    auto* target = new TouchLog(QRectF(0, 0, 200, 200), window.get());
    const auto click = [&](quint64 ms) {
        for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
            QGraphicsSceneMouseEvent event(type);
            event.setButton(Qt::LeftButton);
            event.setButtons(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
            event.setScenePos(window->mapToScene(QPointF(50, 50)));
            event.setTimestamp(ms);
            QCoreApplication::sendEvent(window->scene(), &event);
        }
    };
    const struct {
        quint64 first;
        quint64 second;
        const char* log;
    } cases[] = {
        {10000, 11000, "began 1, ended, began 1, ended"},
        {20000, 20200, "began 1, ended, began 2, ended"},
    };
    for (const auto& c : cases) {
        target->log.clear();
        click(c.first);
        click(c.second);
        EXPECT_EQ(target->log.join(QStringLiteral(", ")).toStdString(), c.log) << c.second - c.first;
    }
}

TEST_F(HitTestTest, SingleTapWaitsForTheDoubleTapToFail)
{
    auto* target = new TouchLog(QRectF(0, 0, 320, 568), window.get());
    int singles = 0;
    int doubles = 0;
    auto* single = new TapGestureRecognizer([&](GestureRecognizer*) { ++singles; });
    auto* dbl = new TapGestureRecognizer([&](GestureRecognizer*) { ++doubles; });
    dbl->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(dbl);
    target->addGestureRecognizer(single);
    target->addGestureRecognizer(dbl);

    TestDriver::tapWindow(window.get(), QPointF(100, 100));
    EXPECT_EQ(singles, 0);
    Clock::advance(400);
    EXPECT_EQ(singles, 1);
    EXPECT_EQ(doubles, 0);

    TestDriver::tapWindow(window.get(), QPointF(100, 100));
    Clock::advance(100);
    TestDriver::tapWindow(window.get(), QPointF(100, 100));
    Clock::advance(400);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(singles, 1);
    // Recognized taps cancel the touches in the view.
    EXPECT_TRUE(target->log.contains(QStringLiteral("cancelled")));
}

TEST_F(HitTestTest, PanSwipeAndLongPressReportTheirGestures)
{
    auto* target = new TouchLog(QRectF(0, 0, 320, 568), window.get());
    auto* pan = new PanGestureRecognizer();
    QList<GestureRecognizer::State> states;
    QPointF lastTranslation;
    pan->addTarget([&](GestureRecognizer* r) {
        states << r->state();
        lastTranslation = static_cast<PanGestureRecognizer*>(r)->translationInView(target);
    });
    target->addGestureRecognizer(pan);
    TestDriver::drag(window.get(), QPointF(50, 300), QPointF(150, 300), 10, 0.5);
    ASSERT_GE(states.size(), 3);
    EXPECT_EQ(states.first(), GestureRecognizer::State::Began);
    EXPECT_EQ(states.last(), GestureRecognizer::State::Ended);
    EXPECT_EQ(lastTranslation, QPointF(100, 0));
    EXPECT_EQ(pan->state(), GestureRecognizer::State::Possible);  // reset for the next touch
    target->removeGestureRecognizer(pan);

    int swipes = 0;
    auto* swipe = new SwipeGestureRecognizer([&](GestureRecognizer*) { ++swipes; });
    swipe->setDirection(SwipeGestureRecognizer::Up);
    target->addGestureRecognizer(swipe);
    TestDriver::drag(window.get(), QPointF(100, 300), QPointF(100, 360), 5, 0.1);  // down: not ours
    EXPECT_EQ(swipes, 0);
    TestDriver::drag(window.get(), QPointF(100, 300), QPointF(100, 240), 5, 0.1);
    EXPECT_EQ(swipes, 1);
    target->removeGestureRecognizer(swipe);

    QList<GestureRecognizer::State> pressStates;
    auto* press = new LongPressGestureRecognizer([&](GestureRecognizer* r) { pressStates << r->state(); });
    target->addGestureRecognizer(press);
    TestDriver::longPress(target, 0.3);
    EXPECT_TRUE(pressStates.isEmpty());
    TestDriver::longPress(target, 0.6);
    EXPECT_EQ(pressStates, (QList<GestureRecognizer::State>{GestureRecognizer::State::Began,
                                                             GestureRecognizer::State::Ended}));
}

class Refuser : public GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer*, const Touch& touch) override
    {
        return touch.locationInView(nullptr).y() > 100;
    }
};

TEST_F(HitTestTest, ADelegateCanKeepTouchesFromARecognizer)
{
    auto* target = new TouchLog(QRectF(0, 0, 320, 568), window.get());
    int taps = 0;
    auto* tap = new TapGestureRecognizer([&](GestureRecognizer*) { ++taps; });
    Refuser refuser;
    tap->setDelegate(&refuser);
    target->addGestureRecognizer(tap);
    TestDriver::tapWindow(window.get(), QPointF(50, 50));
    EXPECT_EQ(taps, 0);
    Clock::advance(1000);
    TestDriver::tapWindow(window.get(), QPointF(50, 200));
    EXPECT_EQ(taps, 1);
}

TEST_F(HitTestTest, TypingReachesTheFocusedFieldThroughTheScene)
{
    auto* field = new TextField(QRectF(20, 100, 280, 30), window.get());
    field->setPlaceholder(QStringLiteral("手机号"));
    int changes = 0;
    field->addTarget(ControlEventEditingChanged, [&](Control*) { ++changes; });
    TestDriver::typeText(field, QStringLiteral("138a"));
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_EQ(field->text(), QStringLiteral("138a"));
    EXPECT_EQ(changes, 4);
    TestDriver::pressBackspace(field);
    EXPECT_EQ(field->text(), QStringLiteral("138"));
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isEditing());
}

// A key as the desktop's keyboard sends it to the window.
void pressKey(Window* window, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(window->scene(), &event);
}

// The field's delegate that refuses what it is told to.
class Gate : public TextFieldDelegate {
public:
    bool textFieldShouldChangeCharacters(TextField*, int, int, const QString& replacement) override
    {
        changes << replacement;
        return !replacement.contains(refused);
    }
    QStringList changes;
    QString refused = QStringLiteral("!");
};

TEST_F(HitTestTest, FieldsTakeTheDesktopsPasteSelectAllCopyAndCut)
{
    auto* field = new TextField(QRectF(20, 100, 280, 30), window.get());
    Gate gate;
    field->setDelegate(&gate);
    TestDriver::typeText(field, QStringLiteral("ab"));
    ASSERT_TRUE(field->isEditing());

    // What another program of the desktop copied is pasted at the end, in one line, by
    // Ctrl+V and by Shift+Insert.
    QGuiApplication::clipboard()->setText(QStringLiteral("\n13800\t138000\r\n"));
    pressKey(window.get(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(field->text(), QStringLiteral("ab13800 138000"));
    EXPECT_EQ(gate.changes.last(), QStringLiteral("13800 138000"));
    QGuiApplication::clipboard()->setText(QStringLiteral("c"));
    pressKey(window.get(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), QStringLiteral("ab13800 138000c"));

    // Ctrl+A selects the whole text: typing, a paste or a deletion replaces it.
    pressKey(window.get(), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    EXPECT_TRUE(field->isAllSelected());
    TestDriver::typeText(field, QStringLiteral("x"));
    EXPECT_EQ(field->text(), QStringLiteral("x"));
    EXPECT_FALSE(field->isAllSelected());
    pressKey(window.get(), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    pressKey(window.get(), Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(field->text(), QString());

    // The selection is copied and cut through the pasteboard, the desktop's clipboard.
    TestDriver::typeText(field, QStringLiteral("码123"));
    pressKey(window.get(), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    pressKey(window.get(), Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("码123"));
    EXPECT_EQ(field->text(), QStringLiteral("码123"));
    pressKey(window.get(), Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    EXPECT_EQ(field->text(), QString());
    pressKey(window.get(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    pressKey(window.get(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(field->text(), QStringLiteral("码123码123"));

    // A paste is one change the delegate may refuse whole; one past the field's limit is
    // cut to what fits.
    Pasteboard::setString(QStringLiteral("no!"));
    pressKey(window.get(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(field->text(), QStringLiteral("码123码123"));
    field->setMaxLength(10);
    Pasteboard::setString(QStringLiteral("4567"));
    pressKey(window.get(), Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(field->text(), QStringLiteral("码123码12345"));

    // Secure entry pastes but gives nothing away.
    field->setMaxLength(0);
    field->setSecureTextEntry(true);
    Pasteboard::setString(QStringLiteral("before"));
    pressKey(window.get(), Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    pressKey(window.get(), Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    pressKey(window.get(), Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    EXPECT_EQ(Pasteboard::string(), QStringLiteral("before"));
    EXPECT_EQ(field->text(), QStringLiteral("码123码12345"));
    // Control keys type nothing.
    pressKey(window.get(), Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    pressKey(window.get(), Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    EXPECT_EQ(field->text(), QStringLiteral("码123码12345"));
}

// A field whose text area reaches under its right view, as a field inset past an icon
// on the left may be laid out.
class WideTextField : public TextField {
public:
    using TextField::TextField;
    [[nodiscard]] QRectF textRectForBounds(const QRectF& bounds) const override { return bounds.adjusted(20, 0, 0, 0); }
    [[nodiscard]] QRectF editingRectForBounds(const QRectF& bounds) const override { return textRectForBounds(bounds); }
};

// A long paste shows its end and the caret before the clear button or the right view,
// never under it, however the field's rectangles are set.
TEST_F(HitTestTest, ALongTextAndTheCaretEndBeforeTheClearButtonOrTheRightView)
{
    enum class Trailing { ClearButton, RightView };
    const struct Case {
        const char* name;
        Trailing trailing;
        bool wideTextRect;
        TextAlignment alignment;
    } cases[] = {
        {"clear button", Trailing::ClearButton, false, TextAlignment::Left},
        {"right view", Trailing::RightView, false, TextAlignment::Left},
        {"right view, text rect under it", Trailing::RightView, true, TextAlignment::Left},
        {"right view, text rect under it, right aligned", Trailing::RightView, true, TextAlignment::Right},
        {"clear button, text rect under it", Trailing::ClearButton, true, TextAlignment::Left},
    };
    QString pasted;
    while (pasted.size() < 210)
        pasted += QStringLiteral("长河落日 The Long River ");
    pasted.truncate(210);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField* field = c.wideTextRect ? new WideTextField(QRectF(20, 100, 256, 28), window.get())
                                          : new TextField(QRectF(20, 100, 256, 28), window.get());
        field->setTextColor(QColor(255, 0, 0));
        field->setTintColor(QColor(0, 0, 255));
        field->setTextAlignment(c.alignment);
        if (c.trailing == Trailing::ClearButton) {
            field->setClearButtonMode(TextField::ViewMode::WhileEditing);
        } else {
            field->setRightView(new View(QRectF(0, 0, 25, 24)));
            field->setRightViewMode(TextField::ViewMode::Always);
        }
        TestDriver::typeText(field, QStringLiteral("x"));
        Pasteboard::setString(pasted);
        ASSERT_TRUE(field->paste());
        TestDriver::layoutAll();
        const double trailingLeft = c.trailing == Trailing::ClearButton
                                        ? field->clearButtonRectForBounds(field->bounds()).left()
                                        : field->rightView()->frame().left();

        // In device pixels of the field: red is the text, blue the caret.
        const QImage drawn = window->renderView(field);
        const int edge = int(trailingLeft * drawn.devicePixelRatio());
        int textUnder = 0;
        int caretUnder = 0;
        int textBefore = 0;
        int caretBefore = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor p = drawn.pixelColor(x, y);
                const bool text = p.red() > 120 && p.green() < 80 && p.blue() < 80;
                const bool caret = p.blue() > 120 && p.red() < 80 && p.green() < 80;
                const bool under = x >= edge;
                const bool justBefore = !under && x >= edge - 24;
                textUnder += text && under;
                caretUnder += caret && under;
                textBefore += text && justBefore;
                caretBefore += caret && justBefore;
            }
        }
        EXPECT_EQ(textUnder, 0);
        EXPECT_EQ(caretUnder, 0);
        // The end of the text and the caret are shown right before it.
        EXPECT_GT(textBefore, 20);
        EXPECT_GT(caretBefore, 20);
        window->endEditing(true);
        delete field;
    }
}

// A field inset past its left view, as the search field lies past its magnifier.
class InsetTextField : public TextField {
public:
    using TextField::TextField;
    [[nodiscard]] QRectF textRectForBounds(const QRectF& bounds) const override { return bounds.adjusted(25, 0, 0, 0); }
    [[nodiscard]] QRectF editingRectForBounds(const QRectF& bounds) const override { return textRectForBounds(bounds); }
};

// As on a phone, the caret of an empty field stands just before the placeholder's first
// glyph, never over it, and the placeholder starts where typing starts; a field with no
// room before its text (it starts at its left view) starts the placeholder after the
// caret while it edits.
TEST_F(HitTestTest, TheCaretOfAnEmptyFieldStandsBeforeItsPlaceholder)
{
    const struct Case {
        const char* name;
        bool inset;
        bool leftView;
        TextField::BorderStyle border;
        bool roomBefore;
    } cases[] = {
        {"bordered", false, false, TextField::BorderStyle::RoundedRect, true},
        {"inset past a left view", true, true, TextField::BorderStyle::None, true},
        {"text at the left view", false, true, TextField::BorderStyle::None, false},
    };
    // Device-pixel columns of red (the words) or blue (the caret) in the field's drawing.
    auto ink = [](const QImage& drawn, bool red) {
        std::pair<int, int> columns{drawn.width(), -1};
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor p = drawn.pixelColor(x, y);
                if (red ? p.red() > 120 && p.green() < 80 && p.blue() < 80
                        : p.blue() > 120 && p.red() < 80 && p.green() < 80) {
                    columns.first = std::min(columns.first, x);
                    columns.second = std::max(columns.second, x);
                }
            }
        }
        return columns;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextField* field = c.inset ? new InsetTextField(QRectF(20, 100, 256, 28), window.get())
                                   : new TextField(QRectF(20, 100, 256, 28), window.get());
        field->setBorderStyle(c.border);
        field->setPlaceholder(QStringLiteral("输入电影名称"));
        field->setPlaceholderColor(QColor(255, 0, 0));
        field->setTextColor(QColor(255, 0, 0));
        field->setTintColor(QColor(0, 0, 255));
        if (c.leftView) {
            field->setLeftView(new View(QRectF(0, 0, 14, 14)));
            field->setLeftViewMode(TextField::ViewMode::Always);
        }
        TestDriver::layoutAll();
        const int restingLeft = ink(window->renderView(field), true).first;
        ASSERT_TRUE(field->becomeFirstResponder());
        const QImage empty = window->renderView(field);
        const auto placeholder = ink(empty, true);
        const auto caret = ink(empty, false);
        ASSERT_GE(caret.second, 0);
        EXPECT_LT(caret.second, placeholder.first);
        EXPECT_LE(placeholder.first - caret.second, 2 * empty.devicePixelRatio() + 1);
        EXPECT_GE(caret.first, (c.leftView ? 14 : 0) * empty.devicePixelRatio());
        EXPECT_EQ(placeholder.first == restingLeft, c.roomBefore);

        TestDriver::typeText(field, QStringLiteral("输"));
        const int typedLeft = ink(window->renderView(field), true).first;
        EXPECT_EQ(typedLeft, restingLeft);
        window->endEditing(true);
        delete field;
    }
}

TEST_F(HitTestTest, EmojiAreTypedWholeAndDrawn)
{
    auto* field = new TextField(QRectF(20, 100, 280, 30), window.get());
    field->setFont(QFont(field->font().family(), 20));
    // A face, a flag (two regional indicators) and a family joined by zero-width joiners.
    const QString emoji = QStringLiteral("好😀🇨🇳👨‍👩‍👧");
    TestDriver::typeText(field, emoji);
    EXPECT_EQ(field->text(), emoji);
    // One key of an input method's whole sequence as well.
    pressKey(window.get(), 0, Qt::NoModifier, QStringLiteral("👍🏽"));
    EXPECT_EQ(field->text(), emoji + QStringLiteral("👍🏽"));
    // Backspace takes back what shows as one character.
    TestDriver::pressBackspace(field);
    EXPECT_EQ(field->text(), emoji);
    TestDriver::pressBackspace(field);
    EXPECT_EQ(field->text(), QStringLiteral("好😀🇨🇳"));
    TestDriver::pressBackspace(field);
    EXPECT_EQ(field->text(), QStringLiteral("好😀"));

    // They are drawn, not left out or shown as empty boxes: a flag and a toned hand come
    // in their colours.
    window->endEditing(true);
    field->setText(QStringLiteral("🇨🇳👍🏽"));
    const QImage drawn = window->renderView(field);
    int coloured = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            coloured += QColor(drawn.pixel(x, y)).hsvSaturation() > 100 ? 1 : 0;
    EXPECT_GT(coloured, 100);
}

}  // namespace
