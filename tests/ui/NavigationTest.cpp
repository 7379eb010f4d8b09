// The navigation stack (bar hidden per screen class, the edge swipe, rotation, the
// bar's title look) and the custom see-through bar.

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
#include <QPainter>

#include <gtest/gtest.h>

namespace {

class HomeScreen : public KPViewController {
    Q_OBJECT
};

class AlbumScreen : public KPViewController {
    Q_OBJECT
public:
    void viewDidLoad() override
    {
        KPViewController::viewDidLoad();
        // The screens that draw their own bar list themselves when their view loads.
        if (auto* stack = qobject_cast<KPNavigationController*>(navigationController()))
            stack->barHiddenSet().insert(className());
    }
};

class SpecialAlbumScreen : public AlbumScreen {
    Q_OBJECT
};

// Forgot its meta-object macro: still a screen of its own.
class ForgetfulAlbumScreen : public AlbumScreen {};

class PlainScreen : public KPViewController {
    Q_OBJECT
};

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
        delete m_window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        uitest::UiTest::TearDown();
    }
    // A drag from the left edge across most of the screen.
    void edgeSwipe()
    {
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
    EXPECT_EQ(m_navigation->delegate(), m_navigation);
    EXPECT_EQ(m_navigation->rootViewController(), m_root);

    KPNavigationController empty;
    EXPECT_EQ(empty.rootViewController(), nullptr);
    EXPECT_TRUE(empty.barHiddenSet().isEmpty());
    EXPECT_TRUE(empty.disInteractivePopGestureSet().isEmpty());
}

TEST_F(NavigationTest, BarHiddenForListedClassesOnlyAndBackOnPop)
{
    build();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
    m_navigation->pushViewController(new AlbumScreen(), true);
    platform::TestDriver::settle();
    EXPECT_TRUE(m_navigation->isNavigationBarHidden());

    m_navigation->pushViewController(new PlainScreen(), true);
    platform::TestDriver::settle();
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());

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
    EXPECT_EQ(forgetful->className(), QStringLiteral("ForgetfulAlbumScreen"));
    EXPECT_FALSE(m_navigation->isNavigationBarHidden());
}

TEST_F(NavigationTest, EdgeSwipeOffOnTheRootAndDuringAPush)
{
    build();
    EXPECT_FALSE(swipeEnabled());
    edgeSwipe();
    EXPECT_EQ(m_navigation->topViewController(), m_root);

    platform::Testing::setInstantAnimations(false);
    auto* pushed = new PlainScreen();
    m_navigation->pushViewController(pushed, true);
    EXPECT_FALSE(swipeEnabled()) << "off while the push runs";
    platform::Clock::advance(1000);
    platform::TestDriver::layoutAll();
    EXPECT_TRUE(swipeEnabled()) << "on once the pushed screen is shown";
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
    m_navigation->disInteractivePopGestureSet().insert(QStringLiteral("PlainScreen"));
    m_navigation->pushViewController(new PlainScreen(), false);
    platform::TestDriver::settle();
    EXPECT_FALSE(swipeEnabled());
    EXPECT_EQ(m_navigation->interactivePopGestureRecognizer()->delegate(), nullptr);
    edgeSwipe();
    EXPECT_EQ(m_navigation->viewControllers().size(), 2);

    m_navigation->pushViewController(new HomeScreen(), false);
    platform::TestDriver::settle();
    EXPECT_TRUE(swipeEnabled());
}

TEST_F(NavigationTest, NoEdgeSwipeOnSystem6)
{
    setSystemVersion(QStringLiteral("6.1"));
    build();
    m_navigation->pushViewController(new PlainScreen(), false);
    platform::TestDriver::settle();
    EXPECT_FALSE(swipeEnabled());
    m_navigation->interactivePopGestureRecognizerEnabled(true);
    EXPECT_FALSE(swipeEnabled());
    edgeSwipe();
    EXPECT_EQ(m_navigation->viewControllers().size(), 2);
}

TEST_F(NavigationTest, RotatesAsTheTopScreenSays)
{
    build();
    EXPECT_FALSE(m_navigation->shouldAutorotate());
    EXPECT_EQ(m_navigation->supportedInterfaceOrientations(), 2u);
}

// --- KPNavigationBarView ---

struct RecordingBarDelegate : KPNavigationBarViewDelegate {
    int pops = 0;
    int shares = 0;
    int collects = 0;
    void navigationBarViewDidPop(KPNavigationBarView*) override { ++pops; }
    void navigationBarViewDidShare(KPNavigationBarView*) override { ++shares; }
    void navigationBarViewDidCollect(KPNavigationBarView*) override { ++collects; }
};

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
    const Case cases[] = {
        {"6.1", 44, "movie_nav_top_shadow_6@2x", 13.5},
        {"7.0", 64, "movie_nav_top_shadow_7@2x", 33.5},
        {"7.1", 64, "movie_nav_top_shadow_7@2x", 33.5},
        {"8.0", 64, "movie_nav_top_shadow_7@2x", 33.5},
    };
    for (const Case& c : cases) {
        setSystemVersion(QString::fromLatin1(c.version));
        KPNavigationBarView bar(QRectF(0, 10, 320, 100), nullptr);
        EXPECT_EQ(bar.frame(), QRectF(0, 10, 320, c.height)) << c.version;
        ASSERT_EQ(bar.subviews().first(), bar.bgImageView());
        EXPECT_EQ(bar.bgImageView()->frame(), QRectF(0, 0, 320, c.height));
        EXPECT_EQ(bar.bgImageView()->image(), platform::Bundle::image(QString::fromLatin1(c.shadow)));
        EXPECT_FALSE(bar.bgImageView()->image().isNull());
        EXPECT_EQ(bar.backgroundColor().alpha(), 0);

        platform::Button* back = bar.backButton();
        EXPECT_EQ(back->frame(), QRectF(0, 0, c.height, c.height)) << c.version;
        // The 9 x 17 arrow sits 15 points from the left edge.
        EXPECT_EQ(back->contentRectForBounds(back->bounds()), QRectF(15, c.arrowTop, 9, 17)) << c.version;

        platform::Button* share = bar.shareBtn();
        ASSERT_NE(share, nullptr);
        EXPECT_EQ(share->frame(), QRectF(320 - 48, 0, 48, c.height));
        EXPECT_FALSE(share->isEnabled());
        EXPECT_FALSE(share->imageForState(platform::ControlStateNormal).isNull());
        EXPECT_EQ(bar.collectBtn(), nullptr);
        EXPECT_EQ(bar.downloadBtn(), nullptr);
    }
    setSystemVersion(QStringLiteral("7.0"));
    EXPECT_DOUBLE_EQ(KPNavigationBarView(QRectF(0, 0, 320, 10), nullptr).shareBtn()->imageEdgeInsets().top, 7.5);
    setSystemVersion(QStringLiteral("8.0"));
    EXPECT_DOUBLE_EQ(KPNavigationBarView(QRectF(0, 0, 320, 10), nullptr).shareBtn()->imageEdgeInsets().top, 15);
}

TEST_F(NavigationBarViewTest, TapsGoToTheDelegateThatAnswers)
{
    platform::Window window;
    window.makeKeyAndVisible();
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
    bar->addMovie(nullptr);
    EXPECT_EQ(recording.collects, 1);

    PopOnlyDelegate popOnly;
    bar->setDelegate(&popOnly);
    platform::TestDriver::tap(bar->backButton());
    platform::TestDriver::tap(bar->shareBtn());
    bar->addMovie(nullptr);
    EXPECT_EQ(popOnly.pops, 1);
    EXPECT_EQ(recording.shares, 1);

    bar->setDelegate(nullptr);
    platform::TestDriver::tap(bar->backButton());
    platform::TestDriver::tap(bar->shareBtn());
    EXPECT_EQ(popOnly.pops, 1);
}

TEST_F(NavigationBarViewTest, BackgroundAlphaAndShareHiding)
{
    KPNavigationBarView bar(QRectF(0, 0, 320, 64), nullptr);
    bar.didChangeBackgroundAlpha(0.7f);
    EXPECT_NEAR(bar.backgroundColor().alphaF(), 0.7, 0.01);
    EXPECT_EQ(bar.backgroundColor().rgb() & 0xffffff, 0u);
    bar.didChangeBackgroundAlpha(0);
    EXPECT_EQ(bar.backgroundColor().alpha(), 0);
    EXPECT_FALSE(bar.bgImageView()->isHidden());
    EXPECT_DOUBLE_EQ(bar.bgImageView()->alpha(), 1.0);

    bar.updateBtnStatus(true);
    bar.displayOnlyBack();
    EXPECT_TRUE(bar.shareBtn()->isHidden());
    bar.updateBtnStatus(true);
    EXPECT_TRUE(bar.shareBtn()->isHidden());
}

}  // namespace

#include "NavigationTest.moc"
