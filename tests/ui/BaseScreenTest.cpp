// The base screen: its status view and retry block, the three overlays and their life
// cycles, the back and close buttons by system version, the memory-warning release of
// an off-screen view, orientation, and the cancelling of its requests when it goes.

#include "ui/KPNavigationController.h"
#include "ui/KPStatusView.h"
#include "ui/KPViewController.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/net/Error.h"
#include "platform/net/OperationQueue.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/overlays/ProgressHUD.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/Label.h"
#include "tests/ui/UiTestSupport.h"

#include <QPointer>
#include <QTcpServer>

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Drives a base view controller inside a visible window and navigation stack and checks what it
// shows, reuses and lets go. The fixture puts one Screen at the root, and push() lays more on top;
// each counts its view loads and makes its own back button. Tests call the show and hide methods,
// then read back the overlays, the status view and the view tree. Overlays go over virtual time
// and objects die by deferred delete, so a test first advances the clock, then delivers the
// DeferredDelete events, and only then expects null pointers.
class Screen : public KPViewController {
    Q_OBJECT
public:
    using KPViewController::lockScreenHUD;
    // Tells a rebuilt view from a kept one: 1 after the first load, 2 once the view was released
    // and loaded again.
    int loads = 0;
    void viewDidLoad() override
    {
        KPViewController::viewDidLoad();
        ++loads;
        // Made at each load, so a pushed screen has its left bar item without the test asking for
        // one.
        createLeftButton();
    }
};

class BaseScreenTest : public uitest::UiTest {
protected:
    // Once this returns, the root's view is loaded and laid out, so tests may use its frame and
    // count on loads being 1.
    void SetUp() override
    {
        uitest::UiTest::SetUp();
        m_window = new platform::Window();
        m_root = new Screen();
        m_navigation = new KPNavigationController(m_root);
        m_window->setRootViewController(m_navigation);
        m_window->makeKeyAndVisible();
        platform::TestDriver::layoutAll();
    }
    void TearDown() override
    {
        // The one explicit delete of the fixture: no test may delete the window, the navigation
        // controller or the root itself.
        delete m_window;
        // Deferred deletes wait for an event loop, and none runs here. They are delivered by hand
        // before the base fixture goes down, so that no dying view outlives the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        uitest::UiTest::TearDown();
    }
    // Pushes without animation and lays out at once, so the new screen is on top with its view
    // ready when the caller gets it.
    Screen* push()
    {
        auto* screen = new Screen();
        m_navigation->pushViewController(screen, false);
        platform::TestDriver::layoutAll();
        return screen;
    }
    // Looks in the view tree rather than at the screen's own pointer, which finds an overlay the
    // screen has forgotten but not removed.
    static QList<platform::ProgressHUD*> overlays(platform::View* view)
    {
        return platform::ProgressHUD::allHUDsForView(view);
    }

    platform::Window* m_window = nullptr;
    Screen* m_root = nullptr;
    KPNavigationController* m_navigation = nullptr;
};

int statusViewsIn(platform::View* view)
{
    int count = 0;
    // Direct subviews only: a status view nested deeper is not counted. Each comparison adds 0 or
    // 1.
    for (platform::View* subview : view->subviews())
        count += qobject_cast<KPStatusView*>(subview) != nullptr;
    return count;
}

TEST_F(BaseScreenTest, StatusViewLooksFollowTheError)
{
    // The expected code is what the status view reports, not the code inside the error.
    struct Case {
        platform::Error error;
        int code;
        const char* what;
    };
    // Used twice, raw and passed through KPError, because both ways must end in the same look, 2.
    const platform::Error timeout(QString::fromLatin1(platform::ErrorDomain::kURL), platform::URLError::kTimedOut);
    const Case cases[] = {
        {timeout, 2, "time-out"},
        {platform::Error(QStringLiteral("AnyDomain"), 6), 6, "code 6 in any domain: nothing to show"},
        {platform::Error(), 0, "no error: no connection"},
        {platform::Error(QString::fromLatin1(platform::ErrorDomain::kURL), platform::URLError::kNotConnectedToInternet),
         0, "offline"},
        {platform::Error(QString::fromLatin1(platform::ErrorDomain::kURL), platform::URLError::kBadServerResponse), 4,
         "bad server reply"},
        // A service status carried as an error code is mapped as a status: 5 -> 1.
        {KPError::errorWithCode(5, QString()), 1, "status 5"},
        {KPError::errorWithCode(3, QString()), 0, "status 3"},
        // An error the error model already made keeps its meaning.
        {KPError::errorWithError(timeout), 2, "time-out mapped before"},
    };
    platform::View* view = m_root->view();
    for (const Case& c : cases) {
        // Each pass asks for a status view in the same view, so the loop also tests replacement.
        KPStatusView* status = m_root->statusViewToView(view, c.error, [] {});
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->errorCode(), c.code) << c.what;
    }
    // Eight calls leave one status view, so each call must take the former one away.
    EXPECT_EQ(statusViewsIn(view), 1);
}

TEST_F(BaseScreenTest, OneStatusViewPlacedBelowThePoint)
{
    // A view smaller than the screen may be, with known sizes, so that the expected frame follows
    // from it alone.
    platform::View* content = new platform::View(QRectF(0, 0, 320, 480), m_root->view());
    KPStatusView* first = m_root->statusViewToView(content, QPointF(0, 40), platform::Error(), [] {});
    KPStatusView* second = m_root->statusViewToView(content, QPointF(0, 40), platform::Error(), [] {});
    EXPECT_EQ(statusViewsIn(content), 1);
    EXPECT_EQ(m_root->statusView(), second);
    // Last among the subviews means drawn above the rest of the content.
    EXPECT_EQ(content->subviews().last(), second);
    // Starts at the point and fills what remains below it: 480 - 40 = 440 high, at the full width
    // of 320.
    EXPECT_EQ(second->frame(), QRectF(0, 40, 320, 440));
    // The first view may be on its way out by now, so its address is compared and never followed.
    EXPECT_NE(first, second);
    EXPECT_EQ(second->delegate(), m_root);

    m_root->hideStatusView();
    EXPECT_EQ(statusViewsIn(content), 0);
    EXPECT_EQ(m_root->statusView(), nullptr);
    // Nothing to hide: nothing happens.
    m_root->hideStatusView();
}

// The block is remembered by the screen, not by the status view: an empty block in a later call
// keeps the earlier one, and a real block replaces it.
TEST_F(BaseScreenTest, ReloadRunsTheLastBlockGiven)
{
    int firstRuns = 0;
    int secondRuns = 0;
    KPStatusView* status = m_root->statusViewToView(m_root->view(), platform::Error(), [&] { ++firstRuns; });
    // Replaces the view but brings no block, so the tap below must still run the first.
    status = m_root->statusViewToView(m_root->view(), platform::Error(), {});
    ASSERT_TRUE(platform::TestDriver::tap(status->reloadButton()));
    EXPECT_EQ(firstRuns, 1);
    // The status view stays until the screen hides it.
    EXPECT_EQ(m_root->statusView(), status);
    EXPECT_EQ(status->superview(), m_root->view());

    // Hides the status view from within the tap on its own button, so the view has to stay alive
    // until the tap has been handled.
    status = m_root->statusViewToView(m_root->view(), platform::Error(), [&] {
        ++secondRuns;
        m_root->hideStatusView();  // as a screen does when its reload succeeds
    });
    ASSERT_TRUE(platform::TestDriver::tap(status->reloadButton()));
    // Still 1: the new block took the place of the old one and did not join it.
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(secondRuns, 1);
    EXPECT_EQ(m_root->statusView(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A screen never given a block does nothing on reload.
    Screen* other = push();
    KPStatusView* bare = other->statusViewToView(other->view(), platform::Error(), {});
    // The tap must reach the button; with no block remembered there is nothing to run, and nothing
    // may fail.
    EXPECT_TRUE(platform::TestDriver::tap(bare->reloadButton()));
}

TEST_F(BaseScreenTest, LoadingOverlayComesAndGoesWithoutBlockingTouches)
{
    m_root->hideLoadingView();  // never shown: nothing happens
    m_root->showLoadingView(QStringLiteral("加载中"));
    // A QPointer turns null when its object is destroyed, which lets the end of the test tell
    // deletion from mere removal.
    QPointer<platform::ProgressHUD> hud = m_root->loadingProgressHUD();
    ASSERT_TRUE(hud);
    EXPECT_EQ(hud->superview(), m_root->view());
    EXPECT_EQ(hud->minSize(), QSizeF(105, 105));
    EXPECT_EQ(hud->labelText(), QStringLiteral("加载中"));
    EXPECT_FALSE(hud->isUserInteractionEnabled());
    // The back button of the bar and the screen below stay reachable.
    const QPointF middle = m_root->view()->convertPointToView(QPointF(160, 200), nullptr);
    // A touch is resolved from the window down, the way a real one is, so an overlay that
    // swallowed touches would show up here.
    platform::View* hit = m_window->hitTestWindowPoint(middle);
    ASSERT_NE(hit, nullptr);
    // The screen's view or a view outside the overlay will do; a hit within the overlay fails.
    EXPECT_TRUE(hit == m_root->view() || !hit->isDescendantOfView(hud));

    // A second call while the overlay is up changes the text and keeps the object, so overlays do
    // not pile up.
    m_root->showLoadingView(QStringLiteral("仍在加载"));
    EXPECT_EQ(m_root->loadingProgressHUD(), hud.data());
    EXPECT_EQ(hud->labelText(), QStringLiteral("仍在加载"));

    m_root->hideLoadingView();
    // The overlay is not expected to vanish at once: its hiding gets 1000 ms of virtual time, and
    // then its deletion is delivered.
    platform::Clock::advance(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Three separate traces must go: the screen's pointer, the object itself and its place in the
    // view tree.
    EXPECT_EQ(m_root->loadingProgressHUD(), nullptr);
    EXPECT_TRUE(hud.isNull());
    EXPECT_TRUE(overlays(m_root->view()).isEmpty());

    // After a full cycle the screen can show an overlay again, even with no text.
    m_root->showLoadingView(QString());
    EXPECT_NE(m_root->loadingProgressHUD(), nullptr);
}

// Timeline in virtual time: first tip at 0, second at 1000. At 2500 the first would be over (2000)
// but the second still runs, until 3000; at 3500 it is gone.
TEST_F(BaseScreenTest, TipIsReusedWhileShownAndGoesAfterTwoSeconds)
{
    m_root->showTipMessage(QStringLiteral("关注成功"));
    QPointer<platform::ProgressHUD> tip = m_root->alertMessageHUD();
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->mode(), platform::ProgressHUD::Mode::Text);
    EXPECT_EQ(tip->detailsLabelFont(), tip->labelFont());
    EXPECT_EQ(tip->minSize(), QSizeF(140, 60));
    EXPECT_FALSE(tip->isUserInteractionEnabled());

    platform::Clock::advance(1000);
    m_root->showTipMessage(QStringLiteral("已取消关注"));
    EXPECT_EQ(m_root->alertMessageHUD(), tip.data());
    EXPECT_EQ(tip->detailsLabelText(), QStringLiteral("已取消关注"));
    // Now at 2500, past the end of the first tip's time, so a timer left over from it would be
    // caught here.
    platform::Clock::advance(1500);
    EXPECT_EQ(m_root->alertMessageHUD(), tip.data()) << "the second tip gets its own 2 s";
    platform::Clock::advance(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_root->alertMessageHUD(), nullptr);
    EXPECT_TRUE(tip.isNull());
}

TEST_F(BaseScreenTest, LockingOverlayCoversTheWholeWindowUntilHidden)
{
    Screen* screen = push();
    int backTaps = 0;
    auto* item = screen->navigationItem()->leftBarButtonItem();
    ASSERT_NE(item, nullptr);
    auto* back = qobject_cast<platform::Button*>(item->customView());
    ASSERT_NE(back, nullptr);
    // Counts taps beside the button's own action, which still pops the screen.
    back->addTarget(platform::ControlEventTouchUpInside, [&](platform::Control*) { ++backTaps; });

    screen->showLockScreenLoadingView(QStringLiteral("正在支付"));
    platform::ProgressHUD* lock = screen->lockScreenHUD();
    ASSERT_NE(lock, nullptr);
    // Hung on the window, not on the screen's view, because only from there can it cover the
    // navigation bar.
    EXPECT_EQ(lock->superview(), m_window);
    EXPECT_TRUE(lock->dimBackground());
    EXPECT_TRUE(lock->isUserInteractionEnabled());
    EXPECT_EQ(lock->labelText(), QStringLiteral("正在支付"));
    // The bar's back button is covered.
    EXPECT_FALSE(platform::TestDriver::tap(back));
    EXPECT_EQ(backTaps, 0);
    EXPECT_EQ(m_navigation->topViewController(), screen);

    screen->hideLockScreenLoadingView();
    // The overlay is read after leaving the window, so hiding must detach it without destroying
    // it.
    EXPECT_EQ(lock->superview(), nullptr) << "taken off the window at once";
    platform::Clock::advance(1000);
    EXPECT_EQ(screen->lockScreenHUD(), lock) << "kept for the next time";
    // This tap gets through and also starts the pop of the screen, so the code below uses a newly
    // pushed one and no longer touches this one.
    EXPECT_TRUE(platform::TestDriver::tap(back));
    EXPECT_EQ(backTaps, 1);

    // Shown again, it is the same overlay.
    Screen* next = push();
    next->showLockScreenLoadingView(QString());
    platform::ProgressHUD* again = next->lockScreenHUD();
    next->hideLockScreenLoadingView();
    next->showLockScreenLoadingView(QString());
    // Compared after a hide and a show without any wait between, so reuse must not depend on time
    // having passed.
    EXPECT_EQ(next->lockScreenHUD(), again);
    EXPECT_EQ(again->superview(), m_window);
    next->hideLockScreenLoadingView();
}

TEST_F(BaseScreenTest, BackAndCloseButtonsBySystemVersion)
{
    struct Case {
        const char* version;
        double inset;
    };
    // 7.0 and earlier get a 9-point left inset; 7.0.1 and later none.
    const Case cases[] = {{"6.1", 9}, {"7.0", 9}, {"7.0.1", 0}, {"7.1", 0}, {"8.0", 0}};
    // The version is set before the screen exists, so each case builds its buttons under its own
    // version.
    for (const Case& c : cases) {
        setSystemVersion(QString::fromLatin1(c.version));
        Screen screen;
        screen.createLeftButton();
        auto* back = qobject_cast<platform::Button*>(screen.navigationItem()->leftBarButtonItem()->customView());
        ASSERT_NE(back, nullptr) << c.version;
        // With the inset the button is 9 + 9 = 18 wide, without it 9; the height stays 17.
        EXPECT_EQ(back->frame(), QRectF(0, 0, 9 + c.inset, 17)) << c.version;
        EXPECT_EQ(back->contentEdgeInsets(), platform::EdgeInsets(0, c.inset, 0, 0)) << c.version;
        EXPECT_EQ(back->imageForState(platform::ControlStateNormal),
                  platform::Bundle::image(QStringLiteral("navi_back_normal")));
        EXPECT_EQ(back->imageForState(platform::ControlStateHighlighted),
                  platform::Bundle::image(QStringLiteral("navi_back_tap")));
        EXPECT_EQ(back->imageForState(platform::ControlStateSelected),
                  platform::Bundle::image(QStringLiteral("navi_back_tap")));
        EXPECT_TRUE(back->isExclusiveTouch());

        // Puts another item in the left place; the back button is not used from here on.
        screen.createLeftButtonWithPresent();
        auto* close = qobject_cast<platform::Button*>(screen.navigationItem()->leftBarButtonItem()->customView());
        ASSERT_NE(close, nullptr);
        // Same rule on a wider base: 16 + 9 = 25 up to 7.0, and 16 later.
        EXPECT_EQ(close->frame(), QRectF(0, 0, 16 + c.inset, 16)) << c.version;
        EXPECT_EQ(close->contentEdgeInsets(), platform::EdgeInsets(0, c.inset, 0, 0));
        EXPECT_EQ(close->imageForState(platform::ControlStateNormal),
                  platform::Bundle::image(QStringLiteral("navi_back_close_normal")));
        // Two null images compare equal, so the check above would pass with the picture missing;
        // this one rules that out.
        EXPECT_FALSE(close->imageForState(platform::ControlStateNormal).isNull());
    }
}

TEST_F(BaseScreenTest, BackButtonPopsTheStack)
{
    Screen* screen = push();
    auto* back = qobject_cast<platform::Button*>(screen->navigationItem()->leftBarButtonItem()->customView());
    ASSERT_TRUE(platform::TestDriver::tap(back));
    // The pop may still be running after the tap, so the top of the stack is read once things have
    // settled.
    platform::TestDriver::settle();
    EXPECT_EQ(m_navigation->topViewController(), m_root);
}

TEST_F(BaseScreenTest, MemoryWarningReleasesOnlyAnOffScreenViewAndItComesBack)
{
    // Put up before the push, so the view about to be released has a status view inside it.
    KPStatusView* status = m_root->statusViewToView(m_root->view(), platform::Error(), [] {});
    Screen* top = push();
    ASSERT_EQ(m_root->loads, 1);

    platform::ViewController::simulateMemoryWarning();
    EXPECT_FALSE(m_root->isViewLoaded());
    EXPECT_TRUE(top->isViewLoaded()) << "the screen on show keeps its view";
    EXPECT_EQ(m_root->statusView(), status) << "the reference stays";
    // Detached but still readable: the status view must outlive the view that held it.
    EXPECT_EQ(status->superview(), nullptr);
    // With no superview there is nothing to take down, and the call leaves the reference as it
    // was.
    m_root->hideStatusView();
    EXPECT_EQ(m_root->statusView(), status);

    m_navigation->popViewController(false);
    platform::TestDriver::layoutAll();
    ASSERT_TRUE(m_root->isViewLoaded());
    // Coming back on show built the view a second time, through viewDidLoad.
    EXPECT_EQ(m_root->loads, 2);
    EXPECT_EQ(m_root->view()->backgroundColor(), QColor(17, 17, 17));
    // The stale reference to the detached status view must not keep a new one from being placed.
    KPStatusView* fresh = m_root->statusViewToView(m_root->view(), platform::Error(), {});
    EXPECT_NE(fresh, status);
    EXPECT_EQ(m_root->statusView(), fresh);
    EXPECT_EQ(statusViewsIn(m_root->view()), 1);
}

TEST_F(BaseScreenTest, PortraitOnly)
{
    EXPECT_TRUE(m_root->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationPortrait));
    EXPECT_FALSE(m_root->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientationLandscapeLeft));
    EXPECT_FALSE(m_root->shouldAutorotate());
    // One bit set in the mask, so a single orientation is allowed.
    EXPECT_EQ(m_root->supportedInterfaceOrientations(), 2u);
}

TEST_F(BaseScreenTest, ClientIsMadeOnceAndItsRequestsDieWithTheScreen)
{
    // A loopback server that takes the connection and never answers.
    QTcpServer silent;
    // Listening comes first because the system picks the port, which is known only afterwards.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/v3/channel/").arg(silent.serverPort());

    // Never pushed, so the test owns this screen and can delete it while its request is under way.
    auto* screen = new Screen();
    KPAFDataSource* client = screen->dataSource();
    EXPECT_EQ(screen->dataSource(), client);
    // Success and failure both count, so a cancelled request may not report an error either.
    int answers = 0;
    client->GET(url, [&](auto*, const QJsonValue&) { ++answers; }, [&](auto*, const platform::Error&) { ++answers; });
    // Waits until the connection has arrived; otherwise the screen could go before the request had
    // started, and the test would prove nothing.
    ASSERT_TRUE(testsupport::waitUntil([&] { return silent.hasPendingConnections(); }, 5000));
    EXPECT_EQ(client->operationQueue()->operationCount(), 1);
    delete screen;
    // Leaves time for a late callback to arrive while the counter it writes to still exists.
    testsupport::spin(200);
    EXPECT_EQ(answers, 0);
}

}  // namespace

#include "BaseScreenTest.moc"
