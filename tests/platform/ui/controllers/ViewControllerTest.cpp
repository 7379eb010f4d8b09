// View controllers: the appearance calls in the platform's order through push, pop,
// present and dismiss, the navigation delegate's place in them, animated transitions
// on the clock, and the memory warning that releases an off-screen view.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/Toolbar.h"
#include "platform/ui/gestures/PanGestureRecognizer.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/View.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

QStringList g_log;

class Screen : public ViewController {
public:
    explicit Screen(const QString& name) : m_name(name) {}
    void viewDidLoad() override { g_log << m_name + QStringLiteral(" load"); }
    void viewWillAppear(bool) override { g_log << m_name + QStringLiteral(" willAppear"); }
    void viewDidAppear(bool) override { g_log << m_name + QStringLiteral(" didAppear"); }
    void viewWillDisappear(bool) override { g_log << m_name + QStringLiteral(" willDisappear"); }
    void viewDidDisappear(bool) override { g_log << m_name + QStringLiteral(" didDisappear"); }

private:
    QString m_name;
};

class NavRecorder : public NavigationControllerDelegate {
public:
    void navigationControllerWillShowViewController(NavigationController*, ViewController* vc, bool) override
    {
        g_log << QStringLiteral("willShow ") + static_cast<QObject*>(vc)->objectName();
    }
    void navigationControllerDidShowViewController(NavigationController*, ViewController* vc, bool) override
    {
        g_log << QStringLiteral("didShow ") + static_cast<QObject*>(vc)->objectName();
    }
};

class ViewControllerTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        g_log.clear();
        a = new Screen(QStringLiteral("A"));
        a->setObjectName(QStringLiteral("A"));
        b = new Screen(QStringLiteral("B"));
        b->setObjectName(QStringLiteral("B"));
        nav = new NavigationController(a);
        nav->setDelegate(&recorder);
        window = std::make_unique<Window>();
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
        // A test that never pushed B still owns it.
        if (b && !b->parent())
            delete b.data();
        testsupport::Test::TearDown();
    }

    NavRecorder recorder;
    std::unique_ptr<Window> window;
    NavigationController* nav = nullptr;
    Screen* a = nullptr;
    QPointer<Screen> b;
};

TEST_F(ViewControllerTest, TheRootAppearsWhenTheWindowShows)
{
    EXPECT_EQ(g_log, (QStringList{"A load", "A willAppear", "A didAppear"}));
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->navigationController(), nav);
    EXPECT_EQ(a->view()->window(), window.get());
}

TEST_F(ViewControllerTest, PushAndPopFollowThePlatformOrder)
{
    g_log.clear();
    nav->pushViewController(b, true);
    EXPECT_EQ(g_log, (QStringList{"B load", "A willDisappear", "B willAppear", "willShow B", "A didDisappear",
                                  "B didAppear", "didShow B"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->view()->window(), window.get());
    EXPECT_EQ(a->view()->window(), nullptr);  // the covered screen leaves the window

    g_log.clear();
    ViewController* popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(g_log, (QStringList{"B willDisappear", "A willAppear", "willShow A", "B didDisappear", "A didAppear",
                                  "didShow A"}));
    EXPECT_EQ(nav->viewControllers(), QList<ViewController*>{a});
    EXPECT_EQ(nav->popViewController(true), nullptr);  // never below the root

    // The popped screen goes once the event loop turns.
    QPointer<ViewController> gone(b);
    QCoreApplication::processEvents();
    EXPECT_TRUE(gone.isNull());
}

TEST_F(ViewControllerTest, PresentAndDismissFollowThePlatformOrder)
{
    auto* c = new Screen(QStringLiteral("C"));
    g_log.clear();
    bool presented = false;
    a->presentViewController(c, true, [&] { g_log << QStringLiteral("presented"); presented = true; });
    EXPECT_TRUE(presented);
    EXPECT_EQ(g_log, (QStringList{"C load", "A willDisappear", "C willAppear", "C didAppear", "A didDisappear",
                                  "presented"}));
    EXPECT_EQ(a->presentedViewController(), c);
    EXPECT_EQ(c->presentingViewController(), nav);
    EXPECT_EQ(c->view()->window(), window.get());
    EXPECT_EQ(nav->view()->window(), nullptr);
    EXPECT_EQ(nav->visibleViewController(), c);

    g_log.clear();
    c->dismissViewController(true, [] { g_log << QStringLiteral("dismissed"); });
    EXPECT_EQ(g_log, (QStringList{"C willDisappear", "A willAppear", "A didAppear", "C didDisappear", "dismissed"}));
    EXPECT_EQ(a->presentedViewController(), nullptr);
    EXPECT_EQ(nav->view()->window(), window.get());
}

// A screen dismissed while its presentation still runs (its back button tapped in its
// first moments) goes, and the screen below is shown again, whole; a dismissal asked
// again while one runs (a tap on a control of the screen fading out) waits for it.
TEST_F(ViewControllerTest, ADismissalDuringThePresentationShowsThePresenterAgain)
{
    Testing::setInstantAnimations(false);
    const QStringList asked{"C load", "A willDisappear", "C willAppear", "C willDisappear", "A willAppear"};
    const QStringList ended{"A didAppear", "C didDisappear", "dismissed", "dismissed again"};
    const struct {
        const char* name;
        ModalTransitionStyle style;
        qint64 presentedFor;
        bool animated;
    } cases[] = {
        {"faded in, at once", ModalTransitionStyle::CrossDissolve, 0, true},
        {"faded in, half way", ModalTransitionStyle::CrossDissolve, 150, true},
        {"slid in, half way", ModalTransitionStyle::CoverVertical, 150, true},
        {"faded in, half way, dismissed at once", ModalTransitionStyle::CrossDissolve, 150, false},
    };
    for (const auto& c : cases) {
        QPointer<Screen> shown = new Screen(QStringLiteral("C"));
        shown->setModalTransitionStyle(c.style);
        g_log.clear();
        int presented = 0;
        a->presentViewController(shown, true, [&presented] { ++presented; });
        Clock::advance(c.presentedFor);
        shown->dismissViewController(c.animated, [] { g_log << QStringLiteral("dismissed"); });
        shown->dismissViewController(true, [] { g_log << QStringLiteral("dismissed again"); });
        Clock::advance(1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(g_log.join(QStringLiteral(", ")).toStdString(),
                  (asked + ended).join(QStringLiteral(", ")).toStdString())
            << c.name;
        EXPECT_LE(presented, 1) << c.name;
        EXPECT_EQ(nav->view()->window(), window.get()) << c.name;
        EXPECT_TRUE(a->isVisible()) << c.name;
        EXPECT_EQ(a->presentedViewController(), nullptr) << c.name;
        EXPECT_TRUE(shown.isNull() || !shown->view()->window()) << c.name;
    }
}

// A screen presented while the one above is leaving (a still tapped as the viewer goes)
// waits until it is gone, then comes up over the screen that remains, whoever asked.
TEST_F(ViewControllerTest, APresentationAskedDuringADismissalFollowsIt)
{
    Testing::setInstantAnimations(false);
    const QStringList expected{"C willDisappear", "A willAppear",   "A didAppear",     "C didDisappear",
                               "dismissed",       "D load",         "A willDisappear", "D willAppear",
                               "D didAppear",     "A didDisappear", "presented"};
    const struct {
        const char* name;
        ModalTransitionStyle style;
        bool askedByTheLeavingOne;
    } cases[] = {
        {"faded out, asked below", ModalTransitionStyle::CrossDissolve, false},
        {"slid out, asked below", ModalTransitionStyle::CoverVertical, false},
        {"faded out, asked by the leaving one", ModalTransitionStyle::CrossDissolve, true},
    };
    for (const auto& c : cases) {
        auto* leaving = new Screen(QStringLiteral("C"));
        leaving->setModalTransitionStyle(c.style);
        a->presentViewController(leaving, true);
        Clock::advance(1000);
        QPointer<Screen> next = new Screen(QStringLiteral("D"));
        g_log.clear();
        leaving->dismissViewController(true, [] { g_log << QStringLiteral("dismissed"); });
        Clock::advance(150);
        ViewController* asker = c.askedByTheLeavingOne ? static_cast<ViewController*>(leaving) : a;
        asker->presentViewController(next, true, [] { g_log << QStringLiteral("presented"); });
        Clock::advance(1000);
        QCoreApplication::processEvents();
        EXPECT_EQ(g_log.join(QStringLiteral(", ")).toStdString(), expected.join(QStringLiteral(", ")).toStdString())
            << c.name;
        ASSERT_FALSE(next.isNull()) << c.name;
        EXPECT_EQ(a->presentedViewController(), next) << c.name;
        EXPECT_EQ(next->presentingViewController(), nav) << c.name;
        EXPECT_EQ(next->view()->window(), window.get()) << c.name;
        EXPECT_TRUE(next->isVisible()) << c.name;
        next->dismissViewController(false);
        EXPECT_TRUE(a->isVisible()) << c.name;
    }
}

TEST_F(ViewControllerTest, AnimatedPushCompletesOnTheClock)
{
    Testing::setInstantAnimations(false);
    g_log.clear();
    nav->pushViewController(b, true);
    EXPECT_TRUE(nav->isTransitioning());
    EXPECT_EQ(g_log, (QStringList{"B load", "A willDisappear", "B willAppear", "willShow B"}));
    Clock::advance(200);
    EXPECT_FALSE(g_log.contains(QStringLiteral("B didAppear")));
    Clock::advance(200);
    EXPECT_EQ(g_log.mid(4), (QStringList{"A didDisappear", "B didAppear", "didShow B"}));
    EXPECT_FALSE(nav->isTransitioning());
    EXPECT_EQ(b->view()->frame(), QRectF(0, 0, 320, 568));
}

TEST_F(ViewControllerTest, MemoryWarningReleasesOnlyOffScreenViewsWhichComeBackOnDemand)
{
    nav->pushViewController(b, false);
    QPointer<View> oldView(a->view());
    g_log.clear();
    ViewController::simulateMemoryWarning();
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(oldView.isNull());
    EXPECT_TRUE(b->isViewLoaded());  // on screen: kept
    EXPECT_TRUE(nav->isViewLoaded());
    EXPECT_TRUE(g_log.isEmpty());

    nav->popViewController(false);
    EXPECT_TRUE(a->isViewLoaded());
    // As in a push, the incoming view is built before any appearance call.
    EXPECT_EQ(g_log, (QStringList{"A load", "B willDisappear", "A willAppear", "willShow A", "B didDisappear",
                                  "A didAppear", "didShow A"}));
    EXPECT_EQ(a->view()->window(), window.get());
}

TEST_F(ViewControllerTest, MemoryWarningUnderAPresentedScreenRebuildsTheStackOnDismiss)
{
    auto* c = new Screen(QStringLiteral("C"));
    a->presentViewController(c, false);
    ViewController::simulateMemoryWarning();
    EXPECT_FALSE(nav->isViewLoaded());
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(c->isViewLoaded());
    g_log.clear();
    c->dismissViewController(false);
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view()->window(), window.get());
    EXPECT_TRUE(g_log.contains(QStringLiteral("A load")));
    EXPECT_EQ(g_log.last(), QStringLiteral("C didDisappear"));
    // The rebuilt stack still has its bar.
    EXPECT_EQ(nav->navigationBar()->window(), window.get());
}

TEST_F(ViewControllerTest, ChildControllersHearTheirMovesAndTheirParentsAppearance)
{
    auto* child = new Screen(QStringLiteral("K"));
    g_log.clear();
    a->addChildViewController(child);
    a->view()->addSubview(child->view());
    child->didMoveToParentViewController(a);
    // A child's view entering the window of a shown parent appears.
    EXPECT_EQ(g_log, (QStringList{"K load", "K willAppear", "K didAppear"}));
    EXPECT_EQ(child->parentViewController(), a);
    EXPECT_EQ(child->navigationController(), nav);
    nav->pushViewController(b, false);
    EXPECT_TRUE(g_log.contains(QStringLiteral("K willDisappear")));
    EXPECT_TRUE(g_log.contains(QStringLiteral("K didDisappear")));
    child->removeFromParentViewController();
    EXPECT_EQ(child->parentViewController(), nullptr);
    EXPECT_FALSE(a->childViewControllers().contains(child));
    delete child;
}

TEST_F(ViewControllerTest, TheBarShowsTheTopTitleAndBacksOutWithItsButton)
{
    a->setTitle(QStringLiteral("首页"));
    b->setTitle(QStringLiteral("详情"));
    nav->pushViewController(b, false);
    NavigationBar* bar = nav->navigationBar();
    EXPECT_EQ(bar->topItem(), b->navigationItem());
    EXPECT_NE(TestDriver::findViewByText(QStringLiteral("详情"), bar), nullptr);
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_TRUE(TestDriver::tap(bar->backButton()));
    EXPECT_EQ(nav->topViewController(), a);
}

// Each item takes the taps of its slot: the bar's height, at least 44 points about
// it, the outer ones out to the bar's edges, never a neighbour's.
TEST_F(ViewControllerTest, TheBarsItemsTakeTheTapsOfTheirSlots)
{
    QStringList tapped;
    const auto button = [&tapped](const QString& name, const QSizeF& size) {
        auto* b = new Button(Button::Type::Custom);
        b->setFrame(QRectF(QPointF(0, 0), size));
        b->addTarget(
            ControlEventTouchUpInside, [&tapped, name](Control*) { tapped << name; }, b);
        return b;
    };
    a->navigationItem()->setLeftBarButtonItem(new BarButtonItem(button(QStringLiteral("left"), QSizeF(9, 17))));
    a->navigationItem()->setRightBarButtonItem(new BarButtonItem(button(QStringLiteral("right"), QSizeF(22, 22))));
    a->navigationItem()->setTitleView(button(QStringLiteral("title"), QSizeF(60, 30)));
    NavigationBar* bar = nav->navigationBar();
    TestDriver::layoutAll();
    // Drawn at 16-25 (left), 130-190 (title), 282-304 (right); the bar lies at 20-64.
    ASSERT_EQ(a->navigationItem()->leftBarButtonItem()->barView()->frame(), QRectF(16, 13.5, 9, 17));
    ASSERT_EQ(a->navigationItem()->titleView()->frame().left(), 130);
    ASSERT_EQ(a->navigationItem()->rightBarButtonItem()->barView()->frame().left(), 282);
    ASSERT_EQ(bar->frame(), QRectF(0, 20, 320, 44));
    const struct {
        QPointF windowPoint;
        const char* item;  // "" when no item takes it
    } cases[] = {
        {{20, 42}, "left"},   // on it
        {{10, 42}, "left"},   // six points left of it, as a finger misses
        {{15, 21}, "left"},   // and at the bar's top
        {{0.5, 63}, "left"},  // out to the bar's edge, at its bottom
        {{42, 42}, "left"},   // 22 points from its middle
        {{44, 42}, ""},       // past its 44 points
        {{100, 42}, ""},      {{129, 42}, ""},        {{131, 21}, "title"},  // above the title's drawn frame
        {{189, 63}, "title"}, {{191, 42}, ""},        {{270, 42}, ""},
        {{272, 42}, "right"},                          // 22 points from its middle
        {{306, 22}, "right"}, {{319.5, 42}, "right"},  // out to the bar's edge
        {{10, 66}, ""},                                // under the bar
    };
    for (const auto& c : cases) {
        tapped.clear();
        TestDriver::tapWindow(window.get(), c.windowPoint);
        EXPECT_EQ(tapped.join(QLatin1Char(',')), QLatin1String(c.item))
            << c.windowPoint.x() << "," << c.windowPoint.y();
        Clock::advance(1000);
    }
}

// A bar's edge belongs to an item of its own side only, and a view that takes no taps
// (a logo) keeps its place: a tap on it or beside it reaches no button across the bar.
TEST_F(ViewControllerTest, OnlyAnItemOfItsSideReachesTheBarsEdge)
{
    QStringList tapped;
    const auto button = [&tapped](const QString& name, const QSizeF& size) {
        auto* b = new Button(Button::Type::Custom);
        b->setFrame(QRectF(QPointF(0, 0), size));
        b->addTarget(
            ControlEventTouchUpInside, [&tapped, name](Control*) { tapped << name; }, b);
        return new BarButtonItem(b);
    };
    struct Case {
        double x;
        const char* item;  // "" when no item takes it
    };
    NavigationItem* item = a->navigationItem();
    const auto check = [&](const QList<Case>& cases) {
        TestDriver::layoutAll();
        for (const Case& c : cases) {
            tapped.clear();
            TestDriver::tapWindow(window.get(), QPointF(c.x, 42));
            EXPECT_EQ(tapped.join(QLatin1Char(',')).toStdString(), c.item) << c.x;
            Clock::advance(1000);
        }
    };

    // The home page's bar: a logo on the left, buttons on the right only.
    item->setLeftBarButtonItems({new BarButtonItem(new ImageView(QRectF(0, 0, 60, 20)))});
    item->setRightBarButtonItems(
        {button(QStringLiteral("profile"), QSizeF(24, 44)), button(QStringLiteral("filter"), QSizeF(40, 40))});
    TestDriver::layoutAll();
    // Drawn at 16-76 (logo), 232-272 (filter), 280-304 (profile).
    ASSERT_EQ(item->leftBarButtonItems().first()->barView()->frame().left(), 16);
    ASSERT_EQ(item->rightBarButtonItems().last()->barView()->frame().left(), 232);
    check({{0.5, ""},
           {40, ""},
           {80, ""},
           {208, ""},
           {229, ""},
           {231, "filter"},
           {273, "filter"},
           {277, "profile"},
           {319.5, "profile"}});

    // A lone left item: the left edge, not the right one.
    item->setRightBarButtonItems({});
    item->setLeftBarButtonItems({button(QStringLiteral("left"), QSizeF(30, 30))});
    check({{0.5, "left"}, {52, "left"}, {55, ""}, {319.5, ""}});
}

TEST_F(ViewControllerTest, TheBarsTintReachesItsItemsWhenEverTheyWereMade)
{
    const QColor gold(195, 160, 96);
    const QColor red(255, 0, 0);
    auto titleColour = [](BarButtonItem* item) {
        auto* button = qobject_cast<Button*>(item->barView());
        return button ? button->currentTitleColor() : QColor();
    };
    // Made and shown before the tint is set, one with a tint of its own.
    auto* done = new BarButtonItem(BarButtonItem::SystemItem::Done);
    auto* own = new BarButtonItem(QStringLiteral("编辑"), BarButtonItem::Style::Plain);
    own->setTintColor(red);
    a->navigationItem()->setRightBarButtonItem(done);
    a->navigationItem()->setLeftBarButtonItem(own);
    auto* refresh = new BarButtonItem(BarButtonItem::SystemItem::Refresh, {}, a);
    Toolbar* toolbar = nav->toolbar();
    toolbar->setItems({refresh});
    ASSERT_NE(titleColour(done), gold);

    nav->navigationBar()->setTintColor(gold);
    toolbar->setTintColor(gold);
    EXPECT_EQ(titleColour(done), gold);
    EXPECT_EQ(titleColour(own), red);
    EXPECT_EQ(titleColour(refresh), gold);

    // Items that arrive later take the tint too.
    auto* later = new BarButtonItem(QStringLiteral("完成"), BarButtonItem::Style::Done);
    b->navigationItem()->setRightBarButtonItem(later);
    nav->pushViewController(b, false);
    EXPECT_EQ(titleColour(later), gold);
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitleColor(), gold);
}

TEST_F(ViewControllerTest, HiddenBarGivesItsPlaceBack)
{
    EXPECT_FALSE(nav->isNavigationBarHidden());
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    EXPECT_FALSE(TestDriver::isShown(nav->navigationBar()));
    nav->setNavigationBarHidden(false, false);
    EXPECT_TRUE(TestDriver::isShown(nav->navigationBar()));
}

TEST_F(ViewControllerTest, EdgeSwipePopsWhenEnabled)
{
    nav->pushViewController(b, false);
    TestDriver::drag(window.get(), QPointF(5, 300), QPointF(250, 300), 10, 0.3);
    EXPECT_EQ(nav->topViewController(), a);

    nav->pushViewController(b, false);
    nav->interactivePopGestureRecognizer()->setEnabled(false);
    TestDriver::drag(window.get(), QPointF(5, 300), QPointF(250, 300), 10, 0.3);
    EXPECT_EQ(nav->topViewController(), b);
}

}  // namespace
