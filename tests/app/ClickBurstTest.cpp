// The home page in a real window, clicked through the X server in bursts at random gaps:
// into a screen and out again (a poster, 更多>, 设置, search, a web page, and the player
// from an album page), each click landing on whatever is drawn there at that moment, as a
// quick hand's do. Once the clicks stop, the stack and the display agree: the top page at
// rest and nothing else drawn, the window turned only while a player shows, the home page
// as it was before, and a click still does what it says. Run in a child on an X display
// of its own; the gaps come from a seed that the run prints (CINEMA_BURST_SEED replays it).

#include "album/KPAlbumControl.h"
#include "album/KPAlbumDetailsTitleView.h"
#include "album/KPAlbumDetailsView.h"
#include "album/KPAlbumScrollView.h"
#include "album/KPAlbumViewController.h"
#include "album/KPStagephotoCollectionViewCell.h"
#include "catalogue/KPRecommendTableViewCell.h"
#include "common/KPCommonCollectionViewCell.h"
#include "personal/KPProfileViewController.h"
#include "player/KPVideoPlayerViewController.h"
#include "tests/app/RealWindowRun.h"
#include "tests/catalogue/CatalogueTestSupport.h"
#include "ui/KPPulledTableView.h"
#include "ui/KPWebViewController.h"

#include "platform/application/DesktopWindow.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/controllers/ScreenCheck.h"
#include "platform/ui/lists/IndexPath.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"

#include <QGraphicsView>
#include <QMouseEvent>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using testsupport::kRealWindowScale;
constexpr char kSeed[] = "CINEMA_BURST_SEED";
// Where ‹ lies on every page, the bar's and those that draw their own (window points).
constexpr QPointF kBack(20, 42);
// The part of the window a page shows below the bar.
constexpr QRectF kPageArea(0, 64, 320, 504);
// Of the home page, below the banner that turns by itself.
constexpr QRectF kBelowBanner(0, 260, 320, 308);

using Player = KPVideoPlayerViewController;

// Run in a child on an X display of its own by ClickBurstRunTest, scaled as it says.
class RealWindowClickBurstTest : public cataloguetest::HomeFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(HomeFixture::SetUp());
        // As the client runs: the real clock, and slides that take their time.
        platform::Clock::setVirtual(false);
        platform::Testing::setInstantAnimations(false);
    }
    void TearDown() override
    {
        delete m_desktop;
        HomeFixture::TearDown();
    }

    bool showOnDisplay(double scale)
    {
        showHome();
        m_desktop = new platform::DesktopWindow(window(), QStringLiteral("bursts"));
        m_view = window()->graphicsView();
        return m_view && m_desktop->scale() == scale && QTest::qWaitForWindowExposed(m_view);
    }
    static QPointF centre(platform::View* view) { return view->convertPointToView(view->bounds().center(), nullptr); }
    [[nodiscard]] QSizeF windowSize() const { return window()->bounds().size(); }

    // Clicks at the points through the X server, the gap after each in milliseconds, while
    // the client runs.
    void clicks(const QList<QPointF>& points, const QList<qint64>& gaps = {})
    {
        QStringList arguments;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPoint at = m_view->viewport()->mapToGlobal(m_view->mapFromScene(points[i]));
            arguments << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                      << QStringLiteral("click") << QStringLiteral("1");
            if (i < gaps.size())
                arguments << QStringLiteral("sleep") << QString::number(double(gaps[i]) / 1000, 'f', 3);
        }
        QProcess tool;
        tool.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), arguments);
        ASSERT_TRUE(tool.waitForStarted(10000));
        ASSERT_TRUE(testsupport::waitUntil([&] { return tool.state() == QProcess::NotRunning; }, 60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    void click(const QPointF& point) { clicks({point}); }

    // The screens presented over the stack, bottom first.
    [[nodiscard]] QList<platform::ViewController*> presented() const
    {
        QList<platform::ViewController*> out;
        for (platform::ViewController* p = navigation()->presentedViewController(); p && !out.contains(p);
             p = p->presentedViewController())
            out.append(p);
        return out;
    }
    // The stack that shows: search's, presented over the window's, or the window's.
    [[nodiscard]] platform::NavigationController* shownStack() const
    {
        const QList<platform::ViewController*> over = presented();
        return over.isEmpty() ? navigation() : qobject_cast<platform::NavigationController*>(over.last());
    }
    [[nodiscard]] bool moving() const
    {
        if (navigation()->isTransitioning())
            return true;
        for (platform::ViewController* p : presented()) {
            auto* stack = qobject_cast<platform::NavigationController*>(p);
            if (p->isBeingPresented() || p->isBeingDismissed() || (stack && stack->isTransitioning()))
                return true;
        }
        return false;
    }
    // The clicks' slides, fades and turns over, and a moment more.
    void rest()
    {
        testsupport::waitUntil(
            [&] {
                platform::TestDriver::layoutAll();
                return !moving();
            },
            20000);
        testsupport::spin(500);
        platform::TestDriver::layoutAll();
    }

    [[nodiscard]] QRect pixels(const QRectF& windowRect) const
    {
        return m_view->mapFromScene(windowRect).boundingRect().intersected(m_view->viewport()->rect());
    }
    [[nodiscard]] QImage onDisplay(const QRectF& windowRect) const
    {
        const QRect area = pixels(windowRect);
        const QPoint at = m_view->viewport()->mapToGlobal(area.topLeft());
        return m_view->screen()
            ->grabWindow(0, at.x(), at.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    [[nodiscard]] QImage drawnByClient(const QRectF& windowRect) const
    {
        return m_view->viewport()->grab(pixels(windowRect)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The share of pixels alike in both.
    static double likeness(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size() || a.isNull())
            return 0;
        qsizetype alike = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                alike += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q)) <= 24;
            }
        }
        return double(alike) / (qsizetype(a.width()) * a.height());
    }
    // The home page below its banner, once its pictures have come: the same twice in a row.
    QImage homeAtRest()
    {
        QImage before;
        QImage now;
        testsupport::waitUntil(
            [&] {
                before = std::exchange(now, onDisplay(kBelowBanner));
                testsupport::spin(300);
                return !before.isNull() && likeness(before, now) > 0.99;
            },
            20000);
        return now;
    }

    // The stack and the display agree: the window turned only while a player shows, one
    // player at most; else the top page of the stack that shows alone in its stack's view,
    // at rest, in the window, under its bar or none as its class says, and the display
    // showing what the client draws.
    ::testing::AssertionResult agrees()
    {
        int players = 0;
        for (platform::ViewController* screen : platform::ViewController::allViewControllers()) {
            if (auto* player = qobject_cast<Player*>(screen); player && !player->hasExited())
                ++players;
        }
        if (players > 1)
            return ::testing::AssertionFailure() << players << " players";
        if (players == 1) {
            if (windowSize() != QSizeF(568, 320) || presented().size() != 1)
                return ::testing::AssertionFailure() << "a player shows in a window not turned for it";
            return ::testing::AssertionSuccess();
        }
        if (windowSize() != QSizeF(320, 568))
            return ::testing::AssertionFailure() << "the window is turned with no player";
        auto* stack = qobject_cast<KPNavigationController*>(shownStack());
        if (!stack || stack->view()->window() != window())
            return ::testing::AssertionFailure() << "no stack shows";
        platform::ViewController* top = stack->topViewController();
        QList<platform::ViewController*> inside;
        for (platform::View* view : stack->view()->subviews()) {
            if (view->owningViewController())
                inside << view->owningViewController();
        }
        const QString name = top->className();
        if (inside != QList<platform::ViewController*>{top})
            return ::testing::AssertionFailure() << inside.size() << " pages' views under " << name.toStdString();
        platform::View* page = top->view();
        if (page->frame().topLeft() != QPointF(0, 0) || page->presentation().center != page->frame().center())
            return ::testing::AssertionFailure() << name.toStdString() << " is not at rest";
        if (stack->isNavigationBarHidden() != stack->barHiddenSet().contains(name))
            return ::testing::AssertionFailure() << "the bar over " << name.toStdString() << " is wrong";
        // A web page's own window shows the page, which the client does not draw.
        if (qobject_cast<KPWebViewController*>(top))
            return ::testing::AssertionSuccess();
        // Read again a few times: what moves by itself (the banner turning, a spinner) may
        // move between the two readings.
        double alike = 0;
        for (int reading = 0; reading < 5 && alike < 0.95; ++reading) {
            if (reading > 0)
                testsupport::spin(300);
            alike = likeness(onDisplay(kPageArea), drawnByClient(kPageArea));
        }
        if (alike < 0.95)
            return ::testing::AssertionFailure()
                   << "the display shows " << name.toStdString() << " only " << alike << " alike";
        return ::testing::AssertionSuccess();
    }

    // Back to the home page with clicks on ‹ (or 取消, or the player's ‹), each waited for:
    // every one does what it says, and every page on the way agrees with the display.
    void goHome(const std::string& burst)
    {
        for (int step = 0; step < 12; ++step) {
            rest();
            ASSERT_TRUE(agrees()) << burst << ", step " << step << " back";
            const QList<platform::ViewController*> over = presented();
            const int depth = int(shownStack() ? shownStack()->viewControllers().size() : 0);
            if (over.isEmpty() && depth == 1)
                return;
            const auto changed = [&] {
                return presented() != over || (shownStack() && shownStack()->viewControllers().size() != depth);
            };
            ASSERT_NO_FATAL_FAILURE(click(!over.isEmpty() && depth == 1 ? m_cancel : kBack));
            ASSERT_TRUE(testsupport::waitUntil(changed, 5000)) << burst << ": a click on ‹ did nothing";
        }
        FAIL() << burst << ": never back on the home page";
    }

    // Clicks into a screen and out again, pairs times, with the gaps random (0 to 400 ms)
    // unless given; then the display is checked on the way back home, and there.
    // enter, when given, goes to where the burst begins.
    void burst(const std::string& name, const QList<QPointF>& in, const QList<QPointF>& out, int pairs,
               QList<qint64> gaps = {}, const std::function<void()>& enter = {})
    {
        SCOPED_TRACE(name);
        rest();
        const QImage home = homeAtRest();
        if (enter)
            enter();
        QList<QPointF> points;
        for (int pair = 0; pair < pairs; ++pair)
            points << in << out;
        std::uniform_int_distribution<int> gap(0, 400);
        while (gaps.size() < points.size() - 1)
            gaps.append(gap(m_random));
        ASSERT_NO_FATAL_FAILURE(clicks(points, gaps));
        ASSERT_NO_FATAL_FAILURE(goHome(name));
        EXPECT_GT(likeness(onDisplay(kBelowBanner), home), 0.9) << "the home page is not drawn as it was";
    }

    // Scrolls the home page's row to its middle and gives its cell.
    KPRecommendTableViewCell* row(const std::function<bool(const KPSectionModel&)>& which)
    {
        const QVariantList rows = home->recommendController()->arrayForCell().value_or(QVariantList());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const auto* section = KPVariantList::as<KPSectionModel>(rows.at(i));
            if (!section || !which(*section))
                continue;
            KPPulledTableView* table = home->pullTableView();
            const platform::IndexPath path = platform::IndexPath::forRow(int(i), 0);
            table->scrollToRowAtIndexPath(path, platform::TableView::ScrollPosition::Middle, false);
            platform::TestDriver::layoutAll();
            return qobject_cast<KPRecommendTableViewCell*>(table->cellForRowAtIndexPath(path));
        }
        return nullptr;
    }
    // An album page whose film every account may play, pushed, its videos come.
    KPAlbumViewController* openPlayableAlbum()
    {
        auto* album = new KPAlbumViewController(QStringLiteral("1004"));
        navigation()->pushViewController(album, false);
        EXPECT_TRUE(testsupport::waitUntil([album] { return album->control()->videoListModel().has_value(); }, 10000));
        rest();
        return album;
    }

    QPointer<platform::DesktopWindow> m_desktop;
    QGraphicsView* m_view = nullptr;
    std::mt19937 m_random;
    QPointF m_cancel;  // search's 取消
};

TEST_F(RealWindowClickBurstTest, AfterEachBurstTheDisplayShowsTheTopPage)
{
    const double scale = qEnvironmentVariable(kRealWindowScale).toDouble();
    if (!platform::Window::hasDisplay() || scale <= 0)
        GTEST_SKIP() << "runs in a child on a display of its own (ClickBurstRunTest)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is not installed (scripts/bootstrap installs it)";
    const quint32 seed = quint32(qEnvironmentVariable(kSeed).toULong());
    m_random.seed(seed);
    std::printf("click bursts with seed %u (%s=%u replays them)\n", seed, kSeed, seed);
    std::fflush(stdout);
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());

    // Signed in, so that 正片播放 plays the film every account may watch.
    signIn();
    ASSERT_TRUE(showOnDisplay(scale));
    ASSERT_TRUE(testsupport::waitUntil([&] { return home->recommendController()->arrayForCell().has_value(); }, 20000));
    rest();

    // Where each screen's way in lies, read at rest, the bar's buttons clicked once to see
    // them open what they say.
    const QList<platform::BarButtonItem*> barItems = home->navigationItem()->rightBarButtonItems();
    ASSERT_GE(barItems.size(), 3);
    // Made in the order profile, search, filter, from the right edge.
    const QPointF profile = centre(barItems.at(1)->customView());
    const QPointF search = centre(barItems.at(2)->customView());
    ASSERT_NO_FATAL_FAILURE(click(profile));
    rest();
    auto* profilePage = qobject_cast<KPProfileViewController*>(navigation()->topViewController());
    ASSERT_NE(profilePage, nullptr);
    const QPointF settings = centre(profilePage->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(1, 2)));
    navigation()->popToRootViewController(false);
    ASSERT_NO_FATAL_FAILURE(click(search));
    rest();
    platform::View* cancel = platform::TestDriver::findViewByText(QStringLiteral("取消"));
    ASSERT_NE(cancel, nullptr);
    m_cancel = centre(cancel);
    ASSERT_NO_FATAL_FAILURE(click(m_cancel));
    rest();
    ASSERT_TRUE(presented().isEmpty());
    const QPointF feature = centre(openPlayableAlbum()->detailsView()->titleView()->issuePlayBtn());
    navigation()->popToRootViewController(false);
    rest();

    const auto poster = [&] {
        KPRecommendTableViewCell* cell =
            row([](const KPSectionModel& s) { return s.template_type == KPSectionModel::TemplatePoster; });
        KPCommonCollectionViewCell* first = nullptr;
        for (auto* candidate : platform::TestDriver::findViews<KPCommonCollectionViewCell>(cell)) {
            if (!first || centre(candidate).x() < centre(first).x())
                first = candidate;
        }
        return first ? centre(first) : QPointF(-1, -1);
    };
    const auto more = [&](KPSectionModel::MoreType type) {
        KPRecommendTableViewCell* cell =
            row([type](const KPSectionModel& s) { return s.has_more && s.more_type == type; });
        return cell ? centre(cell->moreButton()) : QPointF(-1, -1);
    };

    // As the issue's hand did: the poster and ‹ at 0.15 and 0.12 s, twice.
    burst("a poster and ‹ at 0.15/0.12 s", {poster()}, {kBack}, 2, {150, 120, 150});
    burst("a poster", {poster()}, {kBack}, 3);
    burst("更多>", {more(KPSectionModel::MoreColumn)}, {kBack}, 3);
    burst("设置", {profile, settings}, {kBack, kBack}, 2);
    burst("search", {search}, {m_cancel}, 2);
    burst("a web page", {more(KPSectionModel::MoreWebPage)}, {kBack}, 2);

    // The player from an album page, its rights checked slowly as on a loaded machine:
    // 正片播放 tapped again while the check runs (past a double tap's time) and ‹ once the
    // player shows; then 正片播放 and ‹ at random gaps.
    postControl(QStringLiteral("hold"), {{QStringLiteral("path"), QStringLiteral("/api/film/checkpermission")},
                                         {QStringLiteral("after"), 900},
                                         {QStringLiteral("times"), 8}});
    const auto album = [&] { openPlayableAlbum(); };
    burst("正片播放 twice", {feature, feature}, {kBack}, 1, {500, 1800}, album);
    burst("正片播放", {feature}, {kBack}, 2, {}, album);

    // A click still does what it says: a poster opens its album page, ‹ comes back.
    const QPointF last = poster();
    rest();
    const QImage atRest = homeAtRest();
    ASSERT_NO_FATAL_FAILURE(click(last));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return qobject_cast<KPAlbumViewController*>(navigation()->topViewController()) != nullptr; }, 5000));
    rest();
    EXPECT_TRUE(agrees());
    ASSERT_NO_FATAL_FAILURE(goHome("the last poster"));
    EXPECT_GT(likeness(homeAtRest(), atRest), 0.9);
}

// Run in a child on an X display of its own by DoubleClickRunTest, at the scale it says.
class RealWindowDoubleClickTest : public RealWindowClickBurstTest {
protected:
    // The pages that show or lie under what shows: the window's stack's, and those of each
    // screen presented over it.
    [[nodiscard]] int pages() const
    {
        qsizetype count = navigation()->viewControllers().size();
        for (platform::ViewController* over : presented()) {
            auto* stack = qobject_cast<platform::NavigationController*>(over);
            count += stack ? stack->viewControllers().size() : 1;
        }
        return int(count);
    }
    [[nodiscard]] QString front() const
    {
        platform::NavigationController* stack = shownStack();
        if (stack && stack->topViewController())
            return stack->topViewController()->className();
        return presented().isEmpty() ? QString() : presented().last()->className();
    }
    // The screen agrees with the stacks (ScreenCheck) and, for the client's own stacks, the
    // display shows what the client draws.
    ::testing::AssertionResult shows()
    {
        const QString disagreement = platform::ScreenCheck::windowDisagreement(window());
        if (!disagreement.isEmpty())
            return ::testing::AssertionFailure() << disagreement.toStdString();
        return qobject_cast<KPNavigationController*>(shownStack()) ? agrees() : ::testing::AssertionSuccess();
    }
    // Back to the page from, at once, after a step that failed or two clicks that were not
    // one double click (the second may have opened a sheet or an alert).
    void backTo(platform::ViewController* from)
    {
        while (platform::ActionSheet* sheet = platform::ActionSheet::topSheet())
            sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
        while (platform::AlertView* alert = platform::AlertView::topAlert())
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
        if (navigation()->presentedViewController())
            navigation()->dismissViewController(false);
        navigation()->popToViewController(from, false);
        rest();
    }

    // The times the window's mouse events carry, in milliseconds.
    struct Times final : QObject {
        QList<quint64> presses;
        QList<quint64> releases;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            const auto type = event->type();
            if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
                presses.append(static_cast<QMouseEvent*>(event)->timestamp());
            else if (type == QEvent::MouseButtonRelease)
                releases.append(static_cast<QMouseEvent*>(event)->timestamp());
            return QObject::eventFilter(watched, event);
        }
    } m_times;
    qint64 m_delay = 0;  // what the tool and the server added to the last gap asked

    // A double click on at, the second click gap ms after the first lifted (as the display
    // server's times say): one page opens, of the class opens, and one click on back takes
    // it away. The tool's and the server's own delays are taken off the gap asked of the
    // tool; one that still came more than 0.45 s apart was two clicks, and is made again.
    void doubleClick(const QString& name, const QPointF& at, const QString& opens, const QPointF& back, qint64 gap)
    {
        SCOPED_TRACE(QStringLiteral("%1, %2 ms apart").arg(name).arg(gap).toStdString());
        rest();
        platform::ViewController* from = navigation()->topViewController();
        const int before = pages();
        const QString under = front();
        qint64 asked = std::max<qint64>(0, gap - m_delay);
        for (int attempt = 0;; ++attempt) {
            m_view->viewport()->removeEventFilter(&m_times);
            m_view->viewport()->installEventFilter(&m_times);
            m_times.presses.clear();
            m_times.releases.clear();
            ASSERT_NO_FATAL_FAILURE(clicks({at, at}, {asked}));
            ASSERT_TRUE(testsupport::waitUntil([&] { return m_times.releases.size() >= 2; }, 20000));
            rest();
            const qint64 apart = qint64(m_times.presses.value(1)) - qint64(m_times.releases.value(0));
            m_delay = std::max<qint64>(0, apart - asked);
            if (apart <= 450)
                break;
            std::printf("%s: the clicks came %lld ms apart for %lld; again\n", qPrintable(name),
                        static_cast<long long>(apart), static_cast<long long>(gap));
            std::fflush(stdout);
            backTo(from);
            ASSERT_EQ(pages(), before);
            ASSERT_LT(attempt, 8) << "the display server never took two clicks within 0.45 s";
            asked = std::max<qint64>(0, gap - m_delay);
        }
        EXPECT_EQ(pages(), before + 1) << "on top: " << front().toStdString();
        EXPECT_EQ(front(), opens);
        EXPECT_TRUE(shows());
        if (pages() != before + 1 || front() != opens) {
            backTo(from);
            return;
        }
        ASSERT_NO_FATAL_FAILURE(click(back));
        ASSERT_TRUE(testsupport::waitUntil([&] { return pages() == before; }, 5000)) << "one click on back did nothing";
        rest();
        EXPECT_EQ(pages(), before);
        EXPECT_EQ(front(), under);
        EXPECT_TRUE(shows());
        if (pages() != before || front() != under)
            backTo(from);
    }
};

// Each control that opens a page, double-clicked with the second click 0.05 to 0.4 s after
// the first, quietly and beside busy loops: one page opens, and one ‹ or 取消 takes it away.
TEST_F(RealWindowDoubleClickTest, ADoubleClickOpensOnePage)
{
    const double scale = qEnvironmentVariable(kRealWindowScale).toDouble();
    if (!platform::Window::hasDisplay() || scale <= 0)
        GTEST_SKIP() << "runs in a child on a display of its own (DoubleClickRunTest)";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        << "xdotool is not installed (scripts/bootstrap installs it)";
    const quint32 seed = quint32(qEnvironmentVariable(kSeed).toULong());
    m_random.seed(seed);
    std::printf("double clicks with seed %u (%s=%u replays them)\n", seed, kSeed, seed);
    std::fflush(stdout);
    SCOPED_TRACE(QStringLiteral("seed %1").arg(seed).toStdString());

    // Signed in, so that the avatar on the profile page opens the account's page.
    signIn();
    ASSERT_TRUE(showOnDisplay(scale));
    ASSERT_TRUE(testsupport::waitUntil([&] { return home->recommendController()->arrayForCell().has_value(); }, 20000));
    rest();

    // Where each control lies, read at rest.
    const QList<platform::BarButtonItem*> barItems = home->navigationItem()->rightBarButtonItems();
    ASSERT_GE(barItems.size(), 4);
    const QPointF avatar = centre(barItems.at(1)->customView());
    const QPointF search = centre(barItems.at(2)->customView());
    const QPointF filter = centre(barItems.at(3)->customView());
    KPRecommendTableViewCell* posters =
        row([](const KPSectionModel& s) { return s.template_type == KPSectionModel::TemplatePoster; });
    ASSERT_NE(posters, nullptr);
    KPCommonCollectionViewCell* first = nullptr;
    for (auto* candidate : platform::TestDriver::findViews<KPCommonCollectionViewCell>(posters)) {
        if (!first || centre(candidate).x() < centre(first).x())
            first = candidate;
    }
    ASSERT_NE(first, nullptr);
    const QPointF poster = centre(first);
    KPRecommendTableViewCell* column =
        row([](const KPSectionModel& s) { return s.has_more && s.more_type == KPSectionModel::MoreColumn; });
    ASSERT_NE(column, nullptr);
    const QPointF more = centre(column->moreButton());
    // The row of the poster again, as the poster's point was read with it.
    (void)row([](const KPSectionModel& s) { return s.template_type == KPSectionModel::TemplatePoster; });
    rest();

    auto* profile = new KPProfileViewController();
    navigation()->pushViewController(profile, false);
    rest();
    const auto profileRow = [&](int row, int section) {
        return centre(profile->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(row, section)));
    };
    const QPointF scan = profileRow(0, 2);
    const QPointF settings = profileRow(1, 2);
    const QPointF account = centre(profile->photoImageView());
    navigation()->popToRootViewController(false);
    rest();

    ASSERT_NO_FATAL_FAILURE(click(search));
    rest();
    platform::View* cancel = platform::TestDriver::findViewByText(QStringLiteral("取消"));
    ASSERT_NE(cancel, nullptr);
    m_cancel = centre(cancel);
    ASSERT_NO_FATAL_FAILURE(click(m_cancel));
    rest();
    ASSERT_TRUE(presented().isEmpty());

    const auto stillsPage = [&]() -> QPointF {
        auto* album = new KPAlbumViewController(QStringLiteral("1031"));
        navigation()->pushViewController(album, false);
        // The first still, the leftmost of its row, once the page has its parts.
        const auto firstStill = [&] {
            platform::TestDriver::layoutAll();
            KPStagephotoCollectionViewCell* first = nullptr;
            for (auto* still : platform::TestDriver::findViews<KPStagephotoCollectionViewCell>(album->view())) {
                if (!first || centre(still).x() < centre(first).x())
                    first = still;
            }
            return first;
        };
        testsupport::waitUntil([&] { return firstStill() != nullptr; }, 20000);
        rest();
        if (!firstStill())
            return QPointF(-1, -1);
        // The stills row brought up into the middle of the page.
        KPAlbumScrollView* scroll = album->scrollView();
        const QRectF stillRow = firstStill()->convertRectToView(firstStill()->bounds(), scroll);
        scroll->setContentOffset(QPointF(0, std::max(0.0, stillRow.top() - 200)));
        rest();
        const QPointF at = centre(firstStill());
        return kPageArea.contains(at) ? at : QPointF(-1, -1);
    };

    const struct {
        const char* name;
        std::function<QPointF()> enter;  // opens the page the control is on; gives where it lies
        QString opens;
        bool cancels;  // taken away with 取消, else ‹
    } controls[] = {
        {"a poster", [&] { return poster; }, QStringLiteral("KPAlbumViewController"), false},
        {"更多>", [&] { return more; }, QStringLiteral("KPColumnListViewController"), false},
        {"search", [&] { return search; }, QStringLiteral("KPSearchViewController"), true},
        {"the filter", [&] { return filter; }, QStringLiteral("KPRetrievalViewController"), false},
        {"the avatar", [&] { return avatar; }, QStringLiteral("KPProfileViewController"), false},
        {"the account's avatar",
         [&] {
             navigation()->pushViewController(new KPProfileViewController(), false);
             return account;
         },
         QStringLiteral("KPProfileInfoViewController"), false},
        {"设置",
         [&] {
             navigation()->pushViewController(new KPProfileViewController(), false);
             return settings;
         },
         QStringLiteral("KPSettingViewController"), false},
        {"扫一扫",
         [&] {
             navigation()->pushViewController(new KPProfileViewController(), false);
             return scan;
         },
         QStringLiteral("KPSystemQRCodeReaderVC"), false},
        {"an album's stills", stillsPage, QStringLiteral("YqPhotoBrowser"), false},
    };
    std::uniform_int_distribution<int> between(60, 390);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "beside busy loops" : "quiet");
        // Loops that keep every core busy, as a loaded machine's programs do; ended after.
        std::vector<std::unique_ptr<QProcess>> loops;
        for (int i = 0; busy && i < QThread::idealThreadCount() + 1; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            ASSERT_TRUE(loop->waitForStarted(10000));
            loops.push_back(std::move(loop));
        }
        const auto endLoops = qScopeGuard([&] {
            for (auto& loop : loops) {
                loop->kill();
                loop->waitForFinished(10000);
            }
        });
        for (const auto& control : controls) {
            for (const qint64 gap : {qint64(50), qint64(between(m_random)), qint64(400)}) {
                rest();
                platform::ViewController* root = navigation()->topViewController();
                const QPointF at = control.enter();
                ASSERT_GE(at.x(), 0) << control.name;
                ASSERT_NO_FATAL_FAILURE(doubleClick(QString::fromUtf8(control.name), at, control.opens,
                                                    control.cancels ? m_cancel : kBack, gap));
                navigation()->popToViewController(root, false);
            }
        }
    }
}

// The seed the child's clicks take: chosen here, or taken from CINEMA_BURST_SEED.
QProcessEnvironment seeded()
{
    QProcessEnvironment extra;
    extra.insert(QString::fromLatin1(kSeed), qEnvironmentVariableIsSet(kSeed)
                                                 ? qEnvironmentVariable(kSeed)
                                                 : QString::number(QRandomGenerator::global()->generate()));
    return extra;
}

}  // namespace

// The double clicks in a child on an X display of its own where the window is scaled 1.0,
// quietly and beside busy loops it starts itself.
TEST(DoubleClickRunTest, ADoubleClickOpensOnePage)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    // 640 points high: the window is drawn at 1.0.
    const QProcessEnvironment extra = seeded();
    SCOPED_TRACE("seed " + extra.value(QString::fromLatin1(kSeed)).toStdString());
    testsupport::runInRealWindow(xvfb, "RealWindowDoubleClickTest.*", "800x640x24", "1", 0, 600000, extra);
}

// The bursts in a child on an X display of its own, where the window is scaled 1.5.
TEST(ClickBurstRunTest, AfterEachBurstTheDisplayShowsTheTopPage)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (scripts/bootstrap installs it)";
    const QProcessEnvironment extra = seeded();
    SCOPED_TRACE("seed " + extra.value(QString::fromLatin1(kSeed)).toStdString());
    testsupport::runInRealWindow(xvfb, "RealWindowClickBurstTest.*", "1280x1024x24", "1.5", 0, 300000, extra);
}
