// The navigation stack (bar hidden per screen class, the edge swipe, rotation, the
// bar's title look, pushes and pops that overlap) and the custom see-through bar.

#include "ui/KPNavigationBarView.h"
#include "ui/KPNavigationController.h"
#include "ui/KPViewController.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "tests/ui/UiTestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// The appearance calls a screen hears, each checked against the state the screen is in:
// a call begun may turn back before it ends (as the phone's does), never skip one.
QStringList g_appearanceFaults;
// Counts the views loaded in the whole run and is never reset, so hues move on from test to test.
// The first views get hue 0, 47 and 94, and the ninth gets (8 * 47) % 360 = 16. As 47 and 360
// share no factor, a hue comes back only after 360 views.
int g_screensMade = 0;

// Base of the screens used here. Each appearance override calls its base first and then step(),
// which checks the call against m_state and writes any breach to the shared g_appearanceFaults,
// where agrees() reads it.
class TracedScreen : public KPViewController {
    Q_OBJECT
public:
    // The full round is Gone, Coming, Shown, Going, Gone. Two turns are allowed as well: Going
    // back to Coming and Coming back to Going, which is what an interrupted slide gives.
    enum class State { Gone, Coming, Shown, Going };
    [[nodiscard]] State state() const { return m_state; }
    // Each screen draws a colour of its own.
    [[nodiscard]] QColor colour() const { return m_colour; }

    void viewDidLoad() override
    {
        KPViewController::viewDidLoad();
        // The colour is set only here, so colour() returns an invalid QColor until the view has
        // loaded.
        m_colour = QColor::fromHsv((g_screensMade++ * 47) % 360, 200, 220);
        view()->setBackgroundColor(m_colour);
    }
    void viewWillAppear(bool animated) override
    {
        KPViewController::viewWillAppear(animated);
        // Going is accepted too, for a page that was on its way out and comes back before it
        // disappeared. Shown is not: a second willAppear without a willDisappear is a fault.
        step("willAppear", {State::Gone, State::Going}, State::Coming);
    }
    void viewDidAppear(bool animated) override
    {
        KPViewController::viewDidAppear(animated);
        // Only Coming leads here, so a didAppear without its willAppear, or a second one, is
        // recorded.
        step("didAppear", {State::Coming}, State::Shown);
    }
    void viewWillDisappear(bool animated) override
    {
        KPViewController::viewWillDisappear(animated);
        // Coming is accepted for a page covered or popped before its own slide ended, which then
        // never hears didAppear.
        step("willDisappear", {State::Shown, State::Coming}, State::Going);
    }
    void viewDidDisappear(bool animated) override
    {
        KPViewController::viewDidDisappear(animated);
        step("didDisappear", {State::Going}, State::Gone);
    }
    // Runs action once, from inside the appearance call named as step names it.
    void doOnce(const char* call, std::function<void()> action)
    {
        // Only the pointer is kept, so the name must outlive the wait; the callers pass string
        // literals. A later doOnce() replaces an action that has not run yet.
        m_onceCall = call;
        m_once = std::move(action);
    }

private:
    // A call out of order is recorded but still moves the state, so one slip does not turn every
    // later call into a fault. A didAppear heard by a Gone PlainScreen adds "PlainScreen didAppear
    // in state 0" and leaves it Shown.
    void step(const char* call, std::initializer_list<State> from, State to)
    {
        if (std::find(from.begin(), from.end(), m_state) == from.end())
            g_appearanceFaults << QStringLiteral("%1 %2 in state %3").arg(className(), call).arg(int(m_state));
        // Set before the action runs: the action may navigate and bring further appearance calls
        // to this same screen, and those must be checked against the new state.
        m_state = to;
        // The exchange empties m_once before the action is called, so the same call heard again
        // from within the action does not start it twice. The moved-out function lives until the
        // action returns.
        if (m_once && qstrcmp(call, m_onceCall) == 0)
            std::exchange(m_once, {})();
    }

    State m_state = State::Gone;
    QColor m_colour;
    const char* m_onceCall = "";
    std::function<void()> m_once;
};

// Adds nothing but a class name, by which the expected stacks list the first page.
class HomeScreen : public TracedScreen {
    Q_OBJECT
};

class AlbumScreen : public TracedScreen {
    Q_OBJECT
public:
    // className() gives the class of the actual object, so a subclass lists itself under its own
    // name. Without a KPNavigationController around it the cast gives null and nothing is listed,
    // so the view must load inside the stack for the listing to happen.
    void viewDidLoad() override
    {
        TracedScreen::viewDidLoad();
        // The screens that draw their own bar list themselves when their view loads.
        if (auto* stack = qobject_cast<KPNavigationController*>(navigationController()))
            stack->barHiddenSet().insert(className());
    }
};

// Inherits the view load of AlbumScreen and would list itself as "SpecialAlbumScreen", not under
// its parent's name.
class SpecialAlbumScreen : public AlbumScreen {
    Q_OBJECT
};

// Forgot its meta-object macro: still a screen of its own.
class ForgetfulAlbumScreen : public AlbumScreen {};

// Never lists itself in barHiddenSet(), so it stands for a page that keeps the stack's bar.
class PlainScreen : public TracedScreen {
    Q_OBJECT
};

// Builds a window with one navigation stack on a HomeScreen. Each test calls build() itself rather
// than SetUp(), so that it can first set what the stack must find when it is made, such as the
// system version.
class NavigationTest : public uitest::UiTest {
protected:
    void build()
    {
        m_window = new platform::Window();
        m_root = new HomeScreen();
        m_navigation = new KPNavigationController(m_root);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
    }
    void TearDown() override
    {
        // The window goes before the base fixture is torn down. Deleting a null window does
        // nothing, so this also holds after a test that has closed its last window itself.
        closeWindow();
        uitest::UiTest::TearDown();
    }
    void closeWindow()
    {
        delete m_window;
        m_window = nullptr;
        // Sends the pending deleteLater() calls now, so that objects of this window do not linger
        // into the next build(). Only m_window is cleared above; m_root and m_navigation keep
        // their old values until build() sets them again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A drag from the left edge across most of the screen.
    void edgeSwipe()
    {
        // Starts 3 points from the edge and covers 297 of the 320 points of the width, far enough
        // for the pop to go through when the swipe is enabled.
        platform::TestDriver::drag(m_window, QPointF(3, 300), QPointF(300, 300), 12, 0.3);
        platform::TestDriver::settle();
    }
    bool swipeEnabled() { return m_navigation->interactivePopGestureRecognizer()->isEnabled(); }

    platform::Window* m_window = nullptr;
    HomeScreen* m_root = nullptr;
    KPNavigationController* m_navigation = nullptr;
};

TEST_F(NavigationTest, BarLookAndEmptyStack)
{
    build();
    platform::NavigationBar* bar = m_navigation->navigationBar();
    EXPECT_EQ(bar->titleFont(), platform::Font::systemFont(20));
    EXPECT_EQ(bar->titleColor(), QColor(203, 203, 203));
    EXPECT_EQ(bar->barStyle(), platform::NavigationBar::BarStyle::Black);
    // The stack is its own delegate. Setting another one would take its place.
    EXPECT_EQ(m_navigation->delegate(), m_navigation);
    EXPECT_EQ(m_navigation->rootViewController(), m_root);

    // A stack made without a root must answer with null and two empty sets.
    KPNavigationController empty;
    EXPECT_EQ(empty.rootViewController(), nullptr);
    EXPECT_TRUE(empty.barHiddenSet().isEmpty());
    EXPECT_TRUE(empty.disInteractivePopGestureSet().isEmpty());
}

TEST_F(NavigationTest, BarHiddenForListedClassesOnlyAndBackOnPop)
{
    build();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
    // AlbumScreen lists itself while its view loads, so this also checks that a listing made that
    // late still hides the bar for the same push.
    m_navigation->pushViewController(new AlbumScreen(), true);
    platform::TestDriver::settle();
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());

    m_navigation->pushViewController(new PlainScreen(), true);
    platform::TestDriver::settle();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());

    // Popping goes back through the same two pages: the bar must hide again for the album and come
    // back for the home page, so it is decided on each change and not only on a push.
    m_navigation->popViewController(true);
    platform::TestDriver::settle();
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());
    m_navigation->popViewController(true);
    platform::TestDriver::settle();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());

    // A subclass is not covered by its parent's name (its own view load lists it,
    // so take it out again to see the rule).
    m_navigation->barHiddenSet() = {QStringLiteral("AlbumScreen")};
    auto* special = new SpecialAlbumScreen();
    (void)special->view();
    // The view was loaded ahead of the push so that a listing it makes can be taken out here. Made
    // during the push, the listing would hide the bar by the subclass's own name and the check
    // would prove nothing.
    m_navigation->barHiddenSet().remove(QStringLiteral("SpecialAlbumScreen"));
    m_navigation->pushViewController(special, false);
    platform::TestDriver::settle();
    EXPECT_EQ(special->className(), QStringLiteral("SpecialAlbumScreen"));
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());

    // Also when the subclass forgot Q_OBJECT, which would make its meta-object name the parent's.
    m_navigation->barHiddenSet() = {QStringLiteral("AlbumScreen")};
    auto* forgetful = new ForgetfulAlbumScreen();
    (void)forgetful->view();
    m_navigation->barHiddenSet().remove(QStringLiteral("ForgetfulAlbumScreen"));
    m_navigation->pushViewController(forgetful, false);
    platform::TestDriver::settle();
    // Without Q_OBJECT, metaObject()->className() would give "AlbumScreen", which is in the set,
    // and the bar would hide. className() must therefore find the name in another way.
    EXPECT_EQ(forgetful->className(), QStringLiteral("ForgetfulAlbumScreen"));
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
}

TEST_F(NavigationTest, EdgeSwipeOffOnTheRootAndDuringAPush)
{
    build();
    EXPECT_FALSE(swipeEnabled());
    // The same drag that pops a pushed page further down must leave the stack alone here, where
    // there is nothing to go back to.
    edgeSwipe();
    EXPECT_EQ(m_navigation->topViewController(), m_root);

    // With instant animations the push would be over at once and the time during it could not be
    // looked at. They are turned on again below, before the swipe.
    platform::Testing::setInstantAnimations(false);
    auto* pushed = new PlainScreen();
    m_navigation->pushViewController(pushed, true);
    EXPECT_FALSE(swipeEnabled()) << "off while the push runs";
    // 1000 ms outlast the slide of 350 ms, so the push has ended when the swipe is looked at
    // again.
    platform::Clock::advance(1000);
    platform::TestDriver::layoutAll();
    EXPECT_TRUE(swipeEnabled()) << "on once the pushed screen is shown";
    // The cast picks the recognizer delegate base of the controller, so that both sides of the
    // comparison have the same pointer type.
    EXPECT_EQ(m_navigation->interactivePopGestureRecognizer()->delegate(),
              static_cast<platform::GestureRecognizerDelegate*>(m_navigation));
    platform::Testing::setInstantAnimations(true);

    edgeSwipe();
    EXPECT_EQ(m_navigation->topViewController(), m_root);
    EXPECT_FALSE(swipeEnabled());
}

TEST_F(NavigationTest, EdgeSwipeOffForListedScreensAndBefore7)
{
    build();
    // The set holds class names, like barHiddenSet(), and is filled before the push because the
    // swipe is decided as the page is shown.
    m_navigation->disInteractivePopGestureSet().insert(QStringLiteral("PlainScreen"));
    m_navigation->pushViewController(new PlainScreen(), false);
    platform::TestDriver::settle();
    EXPECT_FALSE(swipeEnabled());
    // For a listed page the recognizer is both disabled and left without its delegate.
    EXPECT_EQ(m_navigation->interactivePopGestureRecognizer()->delegate(), nullptr);
    edgeSwipe();
    EXPECT_EQ(m_navigation->viewControllers().size(), 2);

    // The listed PlainScreen is still in the stack, but under the top. Only the top page's class
    // counts, so the swipe comes back on.
    m_navigation->pushViewController(new HomeScreen(), false);
    platform::TestDriver::settle();
    EXPECT_TRUE(swipeEnabled());
}

TEST_F(NavigationTest, NoEdgeSwipeOnSystem6)
{
    // Set before build(), so that the controller is already made under the old system version.
    setSystemVersion(QStringLiteral("6.1"));
    build();
    m_navigation->pushViewController(new PlainScreen(), false);
    platform::TestDriver::settle();
    EXPECT_FALSE(swipeEnabled());
    // Even an explicit request to enable the swipe must leave it off on this system version.
    m_navigation->interactivePopGestureRecognizerEnabled(true);
    EXPECT_FALSE(swipeEnabled());
    edgeSwipe();
    EXPECT_EQ(m_navigation->viewControllers().size(), 2);
}

// The top screen is a HomeScreen, which overrides neither call, so the values expected here are
// the ones its base classes give.
TEST_F(NavigationTest, RotatesAsTheTopScreenSays)
{
    build();
    EXPECT_FALSE(m_navigation->shouldAutorotate());
    EXPECT_EQ(m_navigation->supportedInterfaceOrientations(), 2u);
}

// What a person does to the stack: a poster or 更多> tapped (a page with the bar, or an
// album page that draws its own), ‹ tapped, a page that goes back to the first, a drag
// from the left edge.
// Unanimated, as the sign-on manager closes its page: a push, a pop, a pop to the first
// page, and the page under the top one taken out of the stack.
enum class Act { Push, PushAlbum, Pop, PopToRoot, EdgePop, PushAtOnce, PopAtOnce, PopToRootAtOnce, DropBelowTop };

// Adds steps that start a navigation without waiting for it, a long rest, and agrees(), which
// compares everything visible with the expected stack. A test starts a second navigation while the
// first still slides, then rests and asks agrees().
class OverlappingNavigationTest : public NavigationTest {
protected:
    void SetUp() override
    {
        NavigationTest::SetUp();
        // The list is global and would otherwise carry faults over from an earlier test. It is not
        // cleared between the cases of one test, so a fault in one case also fails the cases after
        // it.
        g_appearanceFaults.clear();
    }
    // Starts one navigation and returns without settling, so that the caller decides how far the
    // slide gets before the next one.
    void act(Act what)
    {
        switch (what) {
        case Act::Push:
            push(new PlainScreen());
            break;
        case Act::PushAlbum:
            push(new AlbumScreen());
            break;
        case Act::Pop:
            m_navigation->popViewController(true);
            break;
        case Act::PopToRoot:
            m_navigation->popToRootViewController(true);
            break;
        case Act::EdgePop:
            // The same drag as edgeSwipe() but without settle(), so what is left of the pop can
            // still be interrupted.
            platform::TestDriver::drag(m_window, QPointF(3, 300), QPointF(300, 300), 12, 0.3);
            break;
        case Act::PushAtOnce:
            push(new PlainScreen(), false);
            break;
        case Act::PopAtOnce:
            m_navigation->popViewController(false);
            break;
        case Act::PopToRootAtOnce:
            m_navigation->popToRootViewController(false);
            break;
        case Act::DropBelowTop: {
            QList<platform::ViewController*> stack = m_navigation->viewControllers();
            // Needs at least two pages, as the index would be -1 for one. From home, page, album
            // it takes out index 1 and leaves home, album, with the top page unchanged.
            stack.removeAt(stack.size() - 2);
            m_navigation->setViewControllers(stack, false);
            break;
        }
        }
    }
    void push(TracedScreen* screen, bool animated = true)
    {
        // Kept as a QPointer, which turns null when the screen is deleted; agrees() tells by this
        // whether a page taken off the stack was released.
        m_made.append(screen);
        m_navigation->pushViewController(screen, animated);
    }
    // Long after the last slide, and once the event loop has turned.
    void rest()
    {
        // 2000 ms leave room for several slides of 350 ms in a row, including one started from
        // inside another's end. Deferred deletes are sent by name because processEvents() need not
        // deliver them, and agrees() counts on the removed pages being gone.
        platform::Clock::advance(2000);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::TestDriver::layoutAll();
    }

    // The stack and the screen agree: the top screen's view alone in the stack's view, at
    // rest where it belongs, drawn and taking taps, under its bar (or none, for an album
    // page); every screen's appearance calls whole, the top's ended shown and every
    // other's gone; the screens taken off the stack released.
    ::testing::AssertionResult agrees(const QStringList& expected)
    {
        // Names and navigation items are gathered in one pass, bottom first, so the bar's items
        // can be compared with the stack in the same order further down.
        QStringList stack;
        QList<platform::NavigationItem*> items;
        for (platform::ViewController* screen : m_navigation->viewControllers()) {
            stack << screen->className();
            items << screen->navigationItem();
        }
        if (stack != expected)
            return ::testing::AssertionFailure() << "stack " << stack.join(QLatin1Char(' ')).toStdString();
        // The cast holds because every screen these tests put on the stack derives from
        // TracedScreen.
        auto* top = static_cast<TracedScreen*>(m_navigation->topViewController());
        QList<platform::ViewController*> inside;
        // Subviews that belong to no view controller, such as a bar, are passed over. What remains
        // must be the top page's view alone; a page left behind by a broken-off slide would show
        // up as a second entry.
        for (platform::View* view : m_navigation->view()->subviews()) {
            if (view->owningViewController())
                inside << view->owningViewController();
        }
        if (inside != QList<platform::ViewController*>{top})
            return ::testing::AssertionFailure() << inside.size() << " screens' views in the stack's view";
        platform::View* page = top->view();
        // The page fills the whole 320 x 568 screen with or without the bar, which lies over it.
        // Its centre must be (160, 284) in the presentation too, so a slide that stopped halfway
        // is caught even when the frame is already right.
        const QRectF whole(0, 0, 320, 568);
        if (page->frame() != whole || page->presentation().center != whole.center() || page->isHidden()
            || page->alpha() < 1)
            return ::testing::AssertionFailure() << "the top page is not at rest in its place";
        const bool album = qobject_cast<AlbumScreen*>(top) != nullptr;
        platform::NavigationBar* bar = m_navigation->navigationBar();
        if (bar->items() != items)
            return ::testing::AssertionFailure() << "the bar holds " << bar->items().size() << " items";
        // The controller's flag and the bar view itself are both checked, since an interrupted
        // slide could leave them apart. The top of a shown bar must be at 20; a hidden bar may be
        // anywhere.
        if (m_navigation->isNavigationBarHidden() != album || bar->isHidden() != album
            || (!album && bar->frame().top() != 20))
            return ::testing::AssertionFailure() << "the bar is " << (bar->isHidden() ? "hidden" : "shown");
        const QImage shown = m_window->renderImage();
        // Turns points into pixels of the rendered image. For an image 640 pixels wide the scale
        // is 2, and the point (160, 400) is read at pixel (320, 800).
        const double scale = shown.width() / 320.0;
        const auto pixel = [&](double x, double y) { return shown.pixel(int(x * scale), int(y * scale)); };
        if (!uitest::sameColour(pixel(160, 400), top->colour(), 4))
            return ::testing::AssertionFailure() << "the page area shows another colour than the top page's";
        // The point (160, 42) lies where the bar is. An album page must show its own colour there
        // and any other page must not, so the check fails when "same colour" equals "not an
        // album".
        if (uitest::sameColour(pixel(160, 42), top->colour(), 4) == !album)
            return ::testing::AssertionFailure() << "the bar's place does not show what the top page says";
        platform::View* hit = m_window->hitTestWindowPoint(QPointF(160, 400));
        if (!hit || !(hit == page || hit->isDescendantOfView(page)))
            return ::testing::AssertionFailure() << "a tap on the page misses it";
        // None of these tests lists a class in disInteractivePopGestureSet(), so the swipe must be
        // on exactly when there is a page to go back to.
        if (swipeEnabled() != (stack.size() > 1))
            return ::testing::AssertionFailure() << "the edge swipe is " << (swipeEnabled() ? "on" : "off");
        if (!g_appearanceFaults.isEmpty())
            return ::testing::AssertionFailure() << g_appearanceFaults.join(QStringLiteral(", ")).toStdString();
        if (top->state() != TracedScreen::State::Shown)
            return ::testing::AssertionFailure() << "the top page has not appeared";
        for (platform::ViewController* screen : m_navigation->viewControllers()) {
            if (screen != top && static_cast<TracedScreen*>(screen)->state() != TracedScreen::State::Gone)
                return ::testing::AssertionFailure() << "a page under the top one has not disappeared";
        }
        // Null pointers are pages already deleted, as are those of earlier cases. A live one must
        // still be on the stack, otherwise something holds on to it.
        for (const QPointer<TracedScreen>& screen : m_made) {
            if (screen && !m_navigation->viewControllers().contains(screen.data()))
                return ::testing::AssertionFailure() << "a page taken off the stack is still there";
        }
        return ::testing::AssertionSuccess();
    }

    QList<QPointer<TracedScreen>> m_made;
};

// Whatever the moment one push or pop comes during another's slide (its first frame, halfway,
// its last frame, as it ends), the stack and the screen agree once the taps stop.
TEST_F(OverlappingNavigationTest, APushOrPopDuringAnotherLeavesTheStackOnScreen)
{
    const QString home = QStringLiteral("HomeScreen");
    const QString page = QStringLiteral("PlainScreen");
    const QString album = QStringLiteral("AlbumScreen");
    // Each expected stack is what both steps give when done one after the other. For two pops,
    // home, page, album goes down to home whether or not the first pop had finished.
    const struct {
        const char* name;
        std::vector<Act> before;  // done and settled first
        Act first;
        Act second;
        QStringList expected;
    } cases[] = {
        {"a push during a pop", {Act::Push}, Act::Pop, Act::Push, {home, page}},
        {"a push during a pop to an album page", {Act::PushAlbum, Act::Push}, Act::Pop, Act::Push, {home, album, page}},
        {"a pop during a push", {}, Act::Push, Act::Pop, {home}},
        {"a pop during the push of an album page", {}, Act::PushAlbum, Act::Pop, {home}},
        {"two pushes", {}, Act::Push, Act::PushAlbum, {home, page, album}},
        {"two pops", {Act::Push, Act::PushAlbum}, Act::Pop, Act::Pop, {home}},
        {"a pop to the first page of one not yet shown", {Act::Push}, Act::Push, Act::PopToRoot, {home}},
        {"an edge drag's pop interrupted by a tap", {Act::Push}, Act::EdgePop, Act::Push, {home, page}},
        {"an edge drag's pop to an album page interrupted by a tap",
         {Act::PushAlbum, Act::Push},
         Act::EdgePop,
         Act::Push,
         {home, album, page}},
        {"an unanimated push during a push", {}, Act::PushAlbum, Act::PushAtOnce, {home, album, page}},
        {"an unanimated pop during a push", {Act::Push}, Act::PushAlbum, Act::PopAtOnce, {home, page}},
        {"an unanimated pop during a pop", {Act::Push, Act::PushAlbum}, Act::Pop, Act::PopAtOnce, {home}},
        {"an unanimated pop to the first page during a push",
         {Act::Push},
         Act::PushAlbum,
         Act::PopToRootAtOnce,
         {home}},
        {"the page under the top taken out during a push",
         {Act::Push},
         Act::PushAlbum,
         Act::DropBelowTop,
         {home, album}},
        {"the page under the top taken out during a pop",
         {Act::Push, Act::PushAlbum, Act::Push},
         Act::Pop,
         Act::DropBelowTop,
         {home, album}},
    };
    // Of the 350 ms, 175 is the middle and 340 leaves 10 ms to go, while 350 falls on the end
    // itself, where the finish of the first slide and the start of the second meet. With 15 cases
    // this makes 60 runs.
    const struct {
        const char* name;
        qint64 ms;  // after the first began; a slide lasts 350 ms
    } moments[] = {{"at its first frame", 16}, {"halfway", 175}, {"at its last frame", 340}, {"as it ends", 350}};
    for (const auto& c : cases) {
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(c.name) + ", " + moment.name);
            build();
            // The steps before are done with instant animations and a rest after each, so only the
            // two steps under test can overlap.
            for (Act a : c.before) {
                act(a);
                rest();
            }
            platform::Testing::setInstantAnimations(false);
            act(c.first);
            platform::Clock::advance(moment.ms);
            act(c.second);
            rest();
            EXPECT_TRUE(agrees(c.expected));
            platform::Testing::setInstantAnimations(true);
            // Closed in each round because build() overwrites m_window without deleting the window
            // it held.
            closeWindow();
        }
    }
}

// A push, a pop, a pop to the first page or a new stack asked from inside an appearance
// call of a push, as a page opens what a notification names when it appears: the stack
// ends on the page asked for, shown and taking taps, whether either is animated.
TEST_F(OverlappingNavigationTest, ANavigationAskedFromAnAppearanceCallIsShown)
{
    const QString home = QStringLiteral("HomeScreen");
    const QString page = QStringLiteral("PlainScreen");
    const QString album = QStringLiteral("AlbumScreen");
    enum class Asked { Push, Pop, PopToRoot, SetStack };
    const struct {
        const char* call;
        bool ofIncoming;  // heard by the page pushed, or by the one it covers
    } calls[] = {{"willAppear", true}, {"didAppear", true}, {"willDisappear", false}, {"didDisappear", false}};
    const struct {
        const char* name;
        Asked asked;
        // Every run starts from home and page and pushes another page. The ask then works on those
        // three: a push gives four, a pop gives home and page again, and a new stack replaces both
        // pages by one album.
        QStringList expected;
    } asks[] = {
        {"a push", Asked::Push, {home, page, page, album}},
        {"a pop", Asked::Pop, {home, page}},
        {"a pop to the first page", Asked::PopToRoot, {home}},
        {"a new stack", Asked::SetStack, {home, album}},
    };
    // Two ways to push, four calls, four asks and two ways to ask give 64 runs, each with a window
    // of its own.
    for (const bool pushAnimated : {true, false}) {
        for (const auto& call : calls) {
            for (const auto& ask : asks) {
                for (const bool askAnimated : {true, false}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 from %3 of a push %4")
                                     .arg(QLatin1String(ask.name), QLatin1String(askAnimated ? "animated" : "at once"),
                                          QLatin1String(call.call),
                                          QLatin1String(pushAnimated ? "animated" : "at once"))
                                     .toStdString());
                    build();
                    act(Act::Push);
                    rest();
                    // Taken before the push, while it is still the top page. It hears
                    // willDisappear and didDisappear; the pushed page hears willAppear and
                    // didAppear.
                    auto* covered = static_cast<TracedScreen*>(m_navigation->topViewController());
                    auto* pushed = new PlainScreen();
                    QPointer<KPNavigationController> navigation(m_navigation);
                    (call.ofIncoming ? static_cast<TracedScreen*>(pushed) : covered)
                        ->doOnce(call.call, [&, navigation] {
                            // Runs inside push() or rest() below, within the same round of the
                            // loops, so ask and askAnimated, which it holds by reference, are
                            // still alive.
                            switch (ask.asked) {
                            case Asked::Push:
                                push(new AlbumScreen(), askAnimated);
                                break;
                            case Asked::Pop:
                                navigation->popViewController(askAnimated);
                                break;
                            case Asked::PopToRoot:
                                navigation->popToRootViewController(askAnimated);
                                break;
                            case Asked::SetStack: {
                                auto* next = new AlbumScreen();
                                // This page does not go through push(), so it is added by hand for
                                // the check that removed pages are released.
                                m_made.append(next);
                                // Keeps the first page and drops both the covered and the pushed
                                // one, although the push that brought the latter may still be
                                // under way.
                                navigation->setViewControllers({m_root, next}, askAnimated);
                                break;
                            }
                            }
                        });
                    // Turned off only now, so that the page below was set up without a slide and
                    // the push under test has real time to run.
                    platform::Testing::setInstantAnimations(false);
                    push(pushed, pushAnimated);
                    rest();
                    EXPECT_TRUE(agrees(ask.expected));
                    platform::Testing::setInstantAnimations(true);
                    closeWindow();
                }
            }
        }
    }
}

// A page covered by a push or a presentation, or leaving, takes no taps from the first frame
// of its slide to its last, where it is still drawn too; the page coming takes them.
TEST_F(OverlappingNavigationTest, ACoveredOrLeavingPageTakesNoTaps)
{
    // True when a tap at this point would land on the screen's view or anything in it. Asked with
    // m_navigation it covers the bar and every page of the stack, as they all lie within its view.
    const auto inside = [this](const QPointF& at, platform::ViewController* screen) {
        platform::View* hit = m_window->hitTestWindowPoint(at);
        return hit && (hit == screen->view() || hit->isDescendantOfView(screen->view()));
    };
    // Three points across the page and two at the height of the bar, so a page still covering only
    // part of the width during its slide is met as well.
    const QPointF points[] = {{20, 300}, {160, 300}, {300, 300}, {300, 42}, {20, 42}};
    build();
    push(new PlainScreen());
    rest();
    auto* below = static_cast<TracedScreen*>(m_navigation->topViewController());
    platform::Testing::setInstantAnimations(false);
    // At 0 no time has passed, so the taps must be cut off by the call itself and not by the first
    // frame. Each round ends with home and page on the stack, ready for the next.
    for (const qint64 ms : {0, 16, 100, 200, 340}) {
        SCOPED_TRACE(ms);
        auto* pushed = new PlainScreen();
        push(pushed);
        platform::Clock::advance(ms);
        for (const QPointF& at : points)
            EXPECT_FALSE(inside(at, below)) << "covered, at " << at.x() << "," << at.y();
        rest();
        m_navigation->popViewController(true);
        platform::Clock::advance(ms);
        // Looked at before rest(), while the slide still runs: rest() sends the deferred deletes,
        // and agrees() then demands that this page is gone.
        for (const QPointF& at : points)
            EXPECT_FALSE(inside(at, pushed)) << "leaving, at " << at.x() << "," << at.y();
        EXPECT_TRUE(inside(QPointF(160, 300), below)) << "coming back";
        rest();
        EXPECT_TRUE(agrees({QStringLiteral("HomeScreen"), QStringLiteral("PlainScreen")}));

        // Not added to m_made, since a presented page is never on the stack and agrees() looks
        // only for pages left over from there.
        auto* presented = new PlainScreen();
        m_navigation->presentViewController(presented, true);
        platform::Clock::advance(ms);
        for (const QPointF& at : points)
            EXPECT_FALSE(inside(at, m_navigation)) << "covered by a presentation, at " << at.x() << "," << at.y();
        rest();
        m_navigation->dismissViewController(true);
        platform::Clock::advance(ms);
        // Like the popped page, the dismissed one is used only before rest(), which may release
        // it.
        for (const QPointF& at : points)
            EXPECT_FALSE(inside(at, presented)) << "dismissed, at " << at.x() << "," << at.y();
        EXPECT_TRUE(inside(QPointF(160, 300), below)) << "uncovered";
        rest();
    }
    platform::Testing::setInstantAnimations(true);
}

// A desktop's double click on a control that opens a page: its second click, which meets the
// new page, goes nowhere, up to half a second after the first; later, or on the same page,
// a click is a click.
TEST_F(OverlappingNavigationTest, TheSecondClickOfADoubleClickMeetsNoNewPage)
{
    build();
    int opened = 0;
    int pressed = 0;
    // Both buttons get this same place, so the second click at its centre (160, 300) would press
    // the new page's button if it were let through.
    const QRectF place(110, 280, 100, 40);
    auto* opener = new platform::Button(place, m_root->view());
    opener->addTarget(
        platform::ControlEventTouchUpInside,
        [&](platform::Control*) {
            ++opened;
            auto* next = new PlainScreen();
            // Asking for the view loads it before the push, so the button is already there when
            // the page comes.
            auto* control = new platform::Button(place, next->view());
            control->addTarget(
                platform::ControlEventTouchUpInside, [&](platform::Control*) { ++pressed; }, next);
            push(next);
        },
        m_root);
    // The time stamped on the mouse events, kept apart from the platform's clock: rest() moves
    // that clock by 2000 ms but leaves this value alone.
    quint64 at = 1000;
    const auto click = [&](quint64 ms) {
        // A click presses at this time, releases 20 ms later and leaves 20 more behind it. The
        // next press thus comes ms + 40 after the last one: a gap of 480 means 520 ms from press
        // to press and 500 from release to press.
        at += ms;
        for (const QEvent::Type type : {QEvent::GraphicsSceneMousePress, QEvent::GraphicsSceneMouseRelease}) {
            QGraphicsSceneMouseEvent event(type);
            event.setScenePos(place.center());
            event.setButton(Qt::LeftButton);
            // In a Qt mouse event buttons() holds what is down after the event, so a release of
            // the only button carries none.
            event.setButtons(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
            event.setTimestamp(at);
            QCoreApplication::sendEvent(m_window->scene(), &event);
            at += 20;
        }
        rest();
    };
    for (const quint64 gap : {50, 200, 400, 480}) {
        SCOPED_TRACE(gap);
        click(1000);
        click(gap);
        // Home and one new page: the first click opened it, and the second neither opened another
        // nor pressed the new page's button.
        EXPECT_EQ(m_navigation->viewControllers().size(), 2);
        EXPECT_EQ(pressed, 0);
        // A click of its own on the new page, and one right after on the page it opens.
        click(1000);
        EXPECT_EQ(pressed, 1);
        // The button pushes nothing, so the page is the same as for the click before. A press 140
        // ms after that one therefore counts.
        click(100);
        EXPECT_EQ(pressed, 2);
        // Back to the home page for the next gap, whose first click comes 1000 ms later and so
        // opens a page again. Only pressed starts over; opened adds up over the rounds.
        m_navigation->popViewController(false);
        rest();
        pressed = 0;
    }
    // One page for each of the four gaps. Eight would mean that the second clicks got through to
    // the opener.
    EXPECT_EQ(opened, 4);
}

// A poster and ‹ tapped in turn, at the gaps a quick hand leaves, twice and twenty times:
// the home page is drawn again, under its bar, and takes taps.
TEST_F(OverlappingNavigationTest, QuickPairsOfPushAndPopEndOnTheHomePage)
{
    // toPop is the time from a push to its pop, toPush from that pop to the next push. All are
    // shorter than the 350 ms of a slide, so each step cuts into the one before; 20 pairs at 150
    // and 120 keep this up for 5400 ms.
    const struct {
        const char* name;
        Act push;
        qint64 toPop;
        qint64 toPush;
        int pairs;
    } cases[] = {
        {"an album page, 0.15/0.12 s", Act::PushAlbum, 150, 120, 2},
        {"an album page, 0.2/0.2 s", Act::PushAlbum, 200, 200, 2},
        {"an album page, 0.1/0.25 s", Act::PushAlbum, 100, 250, 2},
        {"a page with the bar, 0.15/0.12 s", Act::Push, 150, 120, 2},
        {"an album page, 20 pairs", Act::PushAlbum, 150, 120, 20},
        {"a page with the bar, 20 pairs", Act::Push, 130, 90, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        platform::Testing::setInstantAnimations(false);
        for (int pair = 0; pair < c.pairs; ++pair) {
            act(c.push);
            platform::Clock::advance(c.toPop);
            act(Act::Pop);
            platform::Clock::advance(c.toPush);
        }
        // The first long pause since the pairs began. Whatever the interrupted slides still had to
        // finish must end here on the home page alone.
        rest();
        EXPECT_TRUE(agrees({QStringLiteral("HomeScreen")}));
        platform::Testing::setInstantAnimations(true);
        closeWindow();
    }
}

// --- KPNavigationBarView ---

struct RecordingBarDelegate : KPNavigationBarViewDelegate {
    // Counts are kept apart for each call, so a tap sent to the wrong one shows up.
    int pops = 0;
    int shares = 0;
    int collects = 0;
    void navigationBarViewDidPop(KPNavigationBarView*) override { ++pops; }
    void navigationBarViewDidShare(KPNavigationBarView*) override { ++shares; }
    void navigationBarViewDidCollect(KPNavigationBarView*) override { ++collects; }
};

// Answers only the pop. Share and collect fall to the base struct's own versions, so this stands
// for a delegate that leaves them out.
struct PopOnlyDelegate : KPNavigationBarViewDelegate {
    int pops = 0;
    void navigationBarViewDidPop(KPNavigationBarView*) override { ++pops; }
};

using NavigationBarViewTest = uitest::UiTest;

TEST_F(NavigationBarViewTest, HeightShadowAndBackArrowBySystem)
{
    struct Case {
        const char* version;
        double height;
        const char* shadow;
        double arrowTop;  // (height - 17) / 2, plus 10 from 7.0 on
    };
    // Worked out, the arrow's top is (44 - 17) / 2 = 13.5 before 7.0 and (64 - 17) / 2 + 10 = 33.5
    // from then on.
    const Case cases[] = {
        {"6.1", 44, "movie_nav_top_shadow_6@2x", 13.5},
        {"7.0", 64, "movie_nav_top_shadow_7@2x", 33.5},
        {"7.1", 64, "movie_nav_top_shadow_7@2x", 33.5},
        {"8.0", 64, "movie_nav_top_shadow_7@2x", 33.5},
    };
    for (const Case& c : cases) {
        setSystemVersion(QString::fromLatin1(c.version));
        // The height of 100 is given on purpose to be ignored: the bar keeps the origin and width
        // it gets but takes its height from the system version.
        KPNavigationBarView bar(QRectF(0, 10, 320, 100), nullptr);
        EXPECT_EQ(bar.frame(), QRectF(0, 10, 320, c.height)) << c.version;
        ASSERT_EQ(bar.subviews().first(), bar.bgImageView());
        EXPECT_EQ(bar.bgImageView()->frame(), QRectF(0, 0, 320, c.height));
        EXPECT_EQ(bar.bgImageView()->image(), platform::Bundle::image(QString::fromLatin1(c.shadow)));
        // The comparison above would also hold for two null images, so the image is checked to
        // have loaded at all.
        EXPECT_FALSE(bar.bgImageView()->image().isNull());
        EXPECT_EQ(bar.backgroundColor().alpha(), 0);

        platform::Button* back = bar.backButton();
        EXPECT_EQ(back->frame(), QRectF(0, 0, c.height, c.height)) << c.version;
        // The 9 x 17 arrow sits 15 points from the left edge.
        EXPECT_EQ(back->contentRectForBounds(back->bounds()), QRectF(15, c.arrowTop, 9, 17)) << c.version;

        platform::Button* share = bar.shareBtn();
        ASSERT_NE(share, nullptr);
        // 48 points wide against the right edge, so it starts at 320 - 48 = 272.
        EXPECT_EQ(share->frame(), QRectF(320 - 48, 0, 48, c.height));
        EXPECT_FALSE(share->isEnabled());
        EXPECT_FALSE(share->imageForState(platform::ControlStateNormal).isNull());
        EXPECT_EQ(bar.collectBtn(), nullptr);
        EXPECT_EQ(bar.downloadBtn(), nullptr);
    }
    setSystemVersion(QStringLiteral("7.0"));
    // The share icon's top inset differs between 7.0 and 8.0 although the bar is 64 high in both.
    // The temporary bar lives until the end of the statement, so its button can be read here.
    EXPECT_DOUBLE_EQ(KPNavigationBarView(QRectF(0, 0, 320, 10), nullptr).shareBtn()->imageEdgeInsets().top, 7.5);
    setSystemVersion(QStringLiteral("8.0"));
    EXPECT_DOUBLE_EQ(KPNavigationBarView(QRectF(0, 0, 320, 10), nullptr).shareBtn()->imageEdgeInsets().top, 15);
}

TEST_F(NavigationBarViewTest, TapsGoToTheDelegateThatAnswers)
{
    platform::Window window;
    window.makeKeyAndVisible();
    // Local objects go in reverse order, so both delegates are destroyed before the window, while
    // the bar still exists. Setting the delegate to null near the end leaves the bar with no
    // pointer to them.
    RecordingBarDelegate recording;
    auto* bar = new KPNavigationBarView(QRectF(0, 0, 320, 64), &recording);
    window.addSubview(bar);

    // Share starts disabled: a tap sends nothing.
    platform::TestDriver::tap(bar->shareBtn());
    EXPECT_EQ(recording.shares, 0);
    bar->updateBtnStatus(true);
    ASSERT_TRUE(platform::TestDriver::tap(bar->shareBtn()));
    EXPECT_EQ(recording.shares, 1);
    ASSERT_TRUE(platform::TestDriver::tap(bar->backButton()));
    EXPECT_EQ(recording.pops, 1);
    // Reaches the delegate as a collect call with a null argument, and without any collect button
    // in the bar.
    bar->addMovie(nullptr);
    EXPECT_EQ(recording.collects, 1);

    PopOnlyDelegate popOnly;
    // From here on the first delegate must hear nothing more, which its share count of 1 shows
    // after the next tap on share.
    bar->setDelegate(&popOnly);
    platform::TestDriver::tap(bar->backButton());
    platform::TestDriver::tap(bar->shareBtn());
    bar->addMovie(nullptr);
    EXPECT_EQ(popOnly.pops, 1);
    EXPECT_EQ(recording.shares, 1);

    // With no delegate at all the taps must pass without a crash and without reaching the last one
    // set.
    bar->setDelegate(nullptr);
    platform::TestDriver::tap(bar->backButton());
    platform::TestDriver::tap(bar->shareBtn());
    EXPECT_EQ(popOnly.pops, 1);
}

TEST_F(NavigationBarViewTest, BackgroundAlphaAndShareHiding)
{
    KPNavigationBarView bar(QRectF(0, 0, 320, 64), nullptr);
    bar.didChangeBackgroundAlpha(0.7f);
    // Compared with a tolerance because 0.7f is not exactly 0.7 and the colour stores its alpha in
    // whole steps.
    EXPECT_NEAR(bar.backgroundColor().alphaF(), 0.7, 0.01);
    // The mask cuts off the alpha bits and leaves red, green and blue, which must be black.
    EXPECT_EQ(bar.backgroundColor().rgb() & 0xffffff, 0u);
    bar.didChangeBackgroundAlpha(0);
    EXPECT_EQ(bar.backgroundColor().alpha(), 0);
    // The alpha belongs to the background colour alone: at 0 the shadow image stays visible at
    // full strength.
    EXPECT_FALSE(bar.bgImageView()->isHidden());
    EXPECT_DOUBLE_EQ(bar.bgImageView()->alpha(), 1.0);

    bar.updateBtnStatus(true);
    bar.displayOnlyBack();
    EXPECT_TRUE(bar.shareBtn()->isHidden());
    // Enabling the button again must not bring it back once displayOnlyBack() has hidden it;
    // enabled and hidden are separate states.
    bar.updateBtnStatus(true);
    EXPECT_TRUE(bar.shareBtn()->isHidden());
}

}  // namespace

#include "NavigationTest.moc"
