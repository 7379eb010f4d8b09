/*
 * Puts the player's views one at a time into a 568 by 320 window, drives them with made-up
 * touches, taps and setters, and compares frames, values and reports with exact numbers. The
 * fixture owns the window and lays a view out as soon as it is placed, so its frames can be read
 * on the next line. Small delegate structs turn the calls they get into lists, so one comparison
 * checks both which reports came and in what order. Fades and the delayed play error run on a
 * clock that the tests advance by hand, so no test waits for real time.
 */
#include "player/KPAirPlayButton.h"
#include "player/KPDefinitionMenu.h"
#include "player/KPPlayerBottomView.h"
#include "player/KPPlayerColors.h"
#include "player/KPPlayerLayerView.h"
#include "player/KPPlayerLoadingView.h"
#include "player/KPPlayerProgressSlider.h"
#include "player/KPPlayerSwipeProgressView.h"
#include "player/KPPlayerTitleView.h"
#include "player/KPSloganLoadingView.h"
#include "tests/player/PlayerFixture.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AudioRoute.h"
#include "platform/ui/Window.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"
#include "platform/ui/views/Touch.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::Touch;

// A view in a window of its own at the origin, so window and view points agree.
class ViewsTest : public testsupport::Test {
protected:
    void SetUp() override
    {
        testsupport::Test::SetUp();
        m_window = std::make_unique<platform::Window>(QRectF(0, 0, 568, 320));
        m_window->makeKeyAndVisible();
    }
    // The reverse of SetUp: the window goes while what the base fixture set up still stands.
    void TearDown() override
    {
        m_window.reset();
        testsupport::Test::TearDown();
    }
    // Layout is marked as needed and then run at once, since the frames the tests compare are set
    // by that pass. The pointer comes back with its own type, so a view can be made and placed in
    // one line.
    template <class V>
    V* place(V* view)
    {
        m_window->addSubview(view);
        view->setNeedsLayout();
        view->layoutIfNeeded();
        return view;
    }
    // The point is given in the view's own coordinates and stored in the window's. For a slider at
    // x 100, the point (20, 20) is stored as (120, 20), and the slider has to convert it back.
    Touch touch(platform::View* view, const QPointF& at, Touch::Phase phase) const
    {
        Touch t;
        t.setWindow(m_window.get());
        t.setView(view);
        t.setLocation(view->convertPointToView(at, nullptr));
        t.setPhase(phase);
        return t;
    }
    std::unique_ptr<platform::Window> m_window;
};

// Numbers are written in their short form, so 1.0 logs as 1 and 0.75 as 0.75. Expected texts have
// to be made the same way.
struct SliderLog : KPPlayerProgressSliderDelegate {
    QStringList calls;
    void beginDragSlider(KPPlayerProgressSlider*) override { calls << QStringLiteral("begin"); }
    void changingProgressValue(double v) override { calls << QStringLiteral("changing %1").arg(v); }
    void didChangeProgressValue(double v) override { calls << QStringLiteral("did %1").arg(v); }
    void endDragSlider(KPPlayerProgressSlider*) override { calls << QStringLiteral("end"); }
};

TEST_F(ViewsTest, SliderValuesFollowTheFingerFromTheSlidersEdge)
{
    // Placed at x 100 and not at 0, so a slider that took window points for its own would give
    // wrong values.
    auto* slider = place(new KPPlayerProgressSlider(QRectF(100, 0, 352, 49)));
    EXPECT_EQ(slider->backgroudView()->frame(), QRectF(8, 24, 336, 1));
    SliderLog log;
    slider->setSlideDelegate(&log);
    struct Case {
        double x;
        double value;
    };
    // The value is x divided by the track's 336 points, counted from the slider's edge and not
    // from the track's start at 8: 168 / 336 is 0.5. Beyond the ends it is held to the range, so
    // 400 gives 1 and -5 gives 0. The case of 84 has to stay last, because the thumb is checked
    // against its 0.25 afterwards.
    for (const Case& c : {Case{168, 0.5}, Case{400, 1.0}, Case{-5, 0.0}, Case{84, 0.25}}) {
        log.calls.clear();
        slider->touchesBegan(touch(slider, {20, 20}, Touch::Phase::Began));
        slider->touchesEnded(touch(slider, {c.x, 20}, Touch::Phase::Ended));
        EXPECT_DOUBLE_EQ(slider->progressValue(), c.value) << c.x;
        // A tap: no report of the course of a drag.
        EXPECT_EQ(log.calls, QStringList({"begin", QStringLiteral("did %1").arg(c.value), "end"})) << c.x;
    }
    // The thumb, unlike the finger, is placed from the track's start: 8 + 84 is 92. Its y is the
    // middle of the one-point track at 24.
    EXPECT_EQ(slider->thumbButton()->center(), QPointF(8 + 336 * 0.25, 24.5));

    log.calls.clear();
    slider->touchesBegan(touch(slider, {10, 20}, Touch::Phase::Began));
    slider->touchesMoved(touch(slider, {336 * 0.75, 20}, Touch::Phase::Moved));
    // A cancelled touch does not set the value: 0.9 is dropped and 0.75 from the last move stays.
    // No final value is reported, but the end of the drag is, so the delegate can leave its
    // dragging state.
    slider->touchesCancelled(touch(slider, {336 * 0.9, 20}, Touch::Phase::Cancelled));
    EXPECT_EQ(log.calls, QStringList({"begin", "changing 0.75", "end"}));
    EXPECT_DOUBLE_EQ(slider->progressValue(), 0.75);
    EXPECT_FALSE(slider->thumbButton()->isHighlighted());
}

TEST_F(ViewsTest, SliderBufferNeverLagsBehindTheProgress)
{
    auto* slider = place(new KPPlayerProgressSlider(QRectF(0, 0, 352, 49)));
    slider->setBufferValue(0.4);
    // Moving the progress past the buffer pulls the buffer along, from 0.4 to 0.7.
    slider->setProgressValue(0.7);
    EXPECT_DOUBLE_EQ(slider->bufferValue(), 0.7);
    // The first two lie outside 0 to 1 and are dropped, not held to the range: 1.2 does not become
    // 1. The third is the value already there.
    for (double ignored : {1.2, -0.1, 0.7})
        slider->setBufferValue(ignored);
    EXPECT_DOUBLE_EQ(slider->bufferValue(), 0.7);
    // A changed buffer is 1.5 points high until the next layout pass.
    slider->setBufferValue(0.9);
    EXPECT_EQ(slider->bufferView()->frame(), QRectF(8, 24, 336 * 0.9, 1.5));
    slider->setNeedsLayout();
    slider->layoutIfNeeded();
    EXPECT_EQ(slider->bufferView()->frame().height(), 1.0);
    // NaN answers false to every ordering comparison, so a test for below 0 or above 1 does not
    // catch it. The slider has to keep its 0.7 all the same.
    slider->setProgressValue(std::nan(""));
    EXPECT_DOUBLE_EQ(slider->progressValue(), 0.7);
    // A live stream has no position to show, so only the track stays, in its own colour.
    slider->setLiving(true);
    EXPECT_TRUE(slider->progressView()->isHidden() && slider->bufferView()->isHidden()
                && slider->thumbButton()->isHidden());
    EXPECT_EQ(slider->backgroudView()->backgroundColor(), kpplayer::kLiveTrackColour);
}

// One log serves both the control bar and the title bar. A route report logs connected first and
// mirrored second, as 1 or 0.
struct BarLog : KPPlayerBottomViewDelegate, KPPlayerTitleViewDelegate {
    QStringList calls;
    void playVideoAction() override { calls << QStringLiteral("play"); }
    void pauseVideoAction() override { calls << QStringLiteral("pause"); }
    void didPauseManually() override { calls << QStringLiteral("manual"); }
    void changDefinitionAction() override { calls << QStringLiteral("definition"); }
    void tapBackButton() override { calls << QStringLiteral("back"); }
    void airplayConnectedAction(bool c, bool m) override { calls << QStringLiteral("route %1 %2").arg(c).arg(m); }
};

TEST_F(ViewsTest, ControlBarLaysOutAndGuardsItsValues)
{
    auto* bar = place(new KPPlayerBottomView(QRectF(0, 271, 568, 49)));
    EXPECT_EQ(bar->playButton()->frame(), QRectF(0, 0, 55, 49));
    EXPECT_EQ(bar->timeLineLabel()->frame(), QRectF(50, 17, 50, 15));
    EXPECT_EQ(bar->definitionButton()->frame(), QRectF(513, 2.5, 44, 44));
    EXPECT_EQ(bar->totalTimeLabel()->frame(), QRectF(452, 17, 50, 15));
    // The slider fills the space between the two time labels: the left one ends at 50 + 50 = 100
    // and the right one starts at 452, which leaves 352.
    EXPECT_EQ(bar->slider()->frame(), QRectF(100, 0, 352, 49));

    bar->setProgress(0.5);
    // Even a value a hair over 1 is dropped and not rounded down to 1, so the slider stays at 0.5.
    for (double ignored : {1.0000001, -0.1})
        bar->setProgress(ignored);
    EXPECT_DOUBLE_EQ(bar->slider()->progressValue(), 0.5);
    // Below the progress of 0.5, so the buffer does not go down to 0.3. The 0.6 after it lies
    // ahead of the progress and is taken.
    bar->setBuffer(0.3);
    EXPECT_DOUBLE_EQ(bar->slider()->bufferValue(), 0.5);
    bar->setBuffer(0.6);
    EXPECT_DOUBLE_EQ(bar->slider()->bufferValue(), 0.6);

    BarLog log;
    bar->setDelegate(&log);
    // Taps on disabled buttons must neither report nor change the playing state, or the first tap
    // after enabling would pause and not play.
    bar->enableControls(false);
    platform::TestDriver::tap(bar->playButton());
    platform::TestDriver::tap(bar->definitionButton());
    EXPECT_TRUE(log.calls.isEmpty());
    bar->enableControls(true);
    platform::TestDriver::tap(bar->playButton());
    // The second tap finds the bar playing and brings two reports: the pause, then the note that
    // it was made by hand.
    platform::TestDriver::tap(bar->playButton());
    platform::TestDriver::tap(bar->definitionButton());
    EXPECT_EQ(log.calls, QStringList({"play", "pause", "manual", "definition"}));
    EXPECT_FALSE(bar->isPlaying());

    bar->setCurrentTime(QStringLiteral("01:02"));
    // Going live sets the time back to 00:00 and dims it. Leaving live brings back the white but
    // not the 01:02, which is gone until the next time is set.
    bar->setLiving(true);
    EXPECT_EQ(bar->timeLineLabel()->text(), QStringLiteral("00:00"));
    // QColor keeps alpha as an integer, so 0.4 does not come back exactly.
    EXPECT_NEAR(bar->timeLineLabel()->textColor().alphaF(), 0.4, 0.01);
    bar->setLiving(false);
    EXPECT_EQ(bar->timeLineLabel()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(bar->timeLineLabel()->textColor(), QColor(Qt::white));
}

TEST_F(ViewsTest, TitleBarAndItsRouteButton)
{
    auto* bar = place(new KPPlayerTitleView(QRectF(0, 0, 568, 59)));
    EXPECT_EQ(bar->labelText()->frame(), QRectF(0, 24, 568, 28));
    // The button starts at 535 and is 21 wide, which leaves 12 points to the right edge.
    EXPECT_EQ(bar->airplayBtn()->frame(), QRectF(568 - 33, 33, 21, 16));
    BarLog log;
    bar->setDelegate(&log);
    bar->setTitle(QStringLiteral("长河落日"));
    EXPECT_EQ(bar->labelText()->text(), QStringLiteral("长河落日"));
    platform::TestDriver::tap(bar->backButton());
    EXPECT_EQ(log.calls, QStringList({"back"}));

    // No wireless route here: the button stays hidden until one shows.
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->airplayBtn()->isHidden());
    platform::AudioRoute& route = platform::AudioRoute::shared();
    // A connected output alone does not show the button. That takes an available wireless route,
    // set two lines below.
    route.setFirstOutputAirPlay(true);
    EXPECT_TRUE(bar->airplayBtn()->isHidden());
    route.setWirelessRoutesAvailable(true);
    EXPECT_FALSE(bar->airplayBtn()->isHidden());
    // The second screen turns the report from not mirrored to mirrored. It has to come before the
    // route is taken away, because a hidden button reports nothing.
    route.setScreenCount(2);
    route.setWirelessRoutesAvailable(false);
    EXPECT_TRUE(bar->airplayBtn()->isHidden());
    // Connected and not mirrored, then mirrored on a second screen; nothing once hidden.
    EXPECT_EQ(log.calls, QStringList({"back", "route 1 0", "route 1 1"}));
}

// Takes the row's colour during the call itself, so the test can tell that the row was recoloured
// before the delegate heard of the choice. The menu pointer has to be set before a row is tapped.
struct MenuLog : KPDefinitionMenuDelegate {
    QList<qint64> chosen;
    QColor colourAtChoice;
    KPDefinitionMenu* menu = nullptr;
    void changeDefinition(qint64 index) override
    {
        chosen << index;
        colourAtChoice = menu->buttonArray().at(index)->titleLabel()->textColor();
    }
};

TEST_F(ViewsTest, DefinitionMenuCentresItsRows)
{
    auto* menu = place(new KPDefinitionMenu(QRectF(393, 0, 175, 320)));
    // An entry is a single pair, and the value, not the key, becomes the row's title.
    const QList<QJsonObject> three{QJsonObject{{"normal", "标清"}}, QJsonObject{{"high", "高清"}},
                                   QJsonObject{{"super", "超清"}}};
    menu->setDefinitionArray(three);
    ASSERT_EQ(menu->buttonArray().size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Three rows of 50 make 150, and (320 - 150) / 2 = 85 centres them, so they start at 85,
        // 135 and 185. The width is 175 less 16 on both sides.
        EXPECT_EQ(menu->buttonArray().at(i)->frame(), QRectF(16, 85 + 50 * i, 143, 50));
        EXPECT_EQ(menu->buttonArray().at(i)->tag(), i);
    }
    EXPECT_EQ(menu->buttonArray().at(2)->currentTitle(), QStringLiteral("超清"));
    platform::Button* first = menu->buttonArray().first();
    // Setting the same list again keeps the same button objects, which comparing the pointers
    // proves.
    menu->setDefinitionArray(three);
    EXPECT_EQ(menu->buttonArray().first(), first);  // built once

    menu->setSelectedStatus(1);
    EXPECT_EQ(menu->buttonArray().at(1)->titleColorForState(platform::ControlStateNormal), kpplayer::kGold);
    EXPECT_EQ(menu->buttonArray().at(0)->titleColorForState(platform::ControlStateNormal), kpplayer::kRowGrey);
    // No row has the index 5, so the gold goes from row 1 and no other row takes it.
    menu->setSelectedStatus(5);
    for (platform::Button* row : menu->buttonArray())
        EXPECT_EQ(row->titleColorForState(platform::ControlStateNormal), kpplayer::kRowGrey);

    MenuLog log;
    log.menu = menu;
    menu->setDelegate(&log);
    platform::TestDriver::tap(menu->buttonArray().at(2));
    EXPECT_EQ(log.chosen, QList<qint64>({2}));
    EXPECT_EQ(log.colourAtChoice, kpplayer::kTappedRow);

    auto* single = place(new KPDefinitionMenu(QRectF(393, 0, 175, 320)));
    single->setDefinitionArray({QJsonObject{{"high", "高清"}}});
    // One row is centred by the same rule: (320 - 50) / 2 = 135.
    EXPECT_EQ(single->buttonArray().first()->frame().y(), 135);
}

TEST_F(ViewsTest, SwipeOverlayFadesOutUnlessShownAgain)
{
    auto* overlay = place(new KPPlayerSwipeProgressView(QRectF(212, 113, 145, 95)));
    EXPECT_EQ(overlay->iconImageView()->frame(), QRectF(45, 10, 55, 55));
    EXPECT_EQ(overlay->currentTimeLabele()->frame(), QRectF(0, 71, 73, 15));
    // The width of 145 is odd, so the halves are 73 and 72 points and meet without a gap.
    EXPECT_EQ(overlay->totalTimeLabel()->frame(), QRectF(73, 71, 72, 15));

    // With instant animations the fade would be over within hide, and no new swipe could come in
    // the middle of it.
    platform::Testing::setInstantAnimations(false);
    overlay->show();
    overlay->hide(true);
    platform::Clock::advance(150);
    overlay->show();  // a new swipe during the fade
    // Long enough for the first fade to have ended. Its completion must not hide an overlay that
    // was shown again in the meantime.
    platform::Clock::advance(400);
    EXPECT_FALSE(overlay->isHidden());
    overlay->hide(true);
    platform::Clock::advance(400);
    EXPECT_TRUE(overlay->isHidden());
    overlay->show();
    // Without animation it is hidden at once, so the clock is not advanced before the check.
    overlay->hide(false);
    EXPECT_TRUE(overlay->isHidden());
}

TEST_F(ViewsTest, LoadingViews)
{
    auto* slogan = place(new KPSloganLoadingView(QRectF(242, 149, 84, 22)));
    EXPECT_DOUBLE_EQ(slogan->imageView()->animationDuration(), 1.2);
    slogan->startAnimation();
    ASSERT_EQ(slogan->imageView()->animationImages().size(), KPSloganLoadingView::kFrameCount);
    EXPECT_TRUE(slogan->isAnimating());
    slogan->stopAnimation();
    EXPECT_FALSE(slogan->isAnimating());
    // The slogan stays visible after it stops, while the spinner below hides itself: a caller that
    // wants the slogan gone has to hide it.
    EXPECT_FALSE(slogan->isHidden());

    auto* spinner = place(new KPPlayerLoadingView(QRectF(0, 0, 568, 320)));
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimation();
    // The indicator is centred by the layout pass, so the pass has to run before its frame is
    // compared with the middle, half of 568 by 320.
    spinner->layoutIfNeeded();
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->indicatorView()->frame().center(), QPointF(284, 160));
    EXPECT_FALSE(spinner->contentSize().isEmpty());
    spinner->stopAnimation();
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_FALSE(spinner->isAnimating());
}

// Logs the direction and then the distance. The cases below show 1 for right, 2 for left, 4 for
// up, 8 for down and 0 while no direction is chosen. The distance has no sign.
struct SwipeLog : KPPlayerLayerViewDelegate {
    QStringList calls;
    void startSwipe() override { calls << QStringLiteral("start"); }
    void swipingDirection(quint64 d, double o) override { calls << QStringLiteral("moving %1 %2").arg(d).arg(o); }
    void swipedDirection(quint64 d, double o) override { calls << QStringLiteral("swiped %1 %2").arg(d).arg(o); }
    void swipingCanceled(quint64 d) override { calls << QStringLiteral("cancelled %1").arg(d); }
};

TEST_F(ViewsTest, SurfaceTurnsTouchesIntoSwipes)
{
    auto* surface = place(new KPPlayerLayerView(QRectF(0, 0, 568, 320)));
    SwipeLog log;
    surface->setDelegate(&log);
    const QPointF start(200, 150);
    struct Case {
        QList<QPointF> moves;  // travel from the start
        Touch::Phase last;
        QStringList reports;
    };
    // A swipe begins at 16 points of travel: 15.9 brings only the start. In the third case the 90
    // points down do not count, and the 2 further points along the axis bring no moving report,
    // yet the last report has the full 22. A cancelled swipe still reports its direction before
    // the cancel, but one that chose no axis reports only the cancel, with 0.
    const Case cases[] = {
        {{{15.9, 0}}, Touch::Phase::Ended, {"start"}},
        {{{16, 0}}, Touch::Phase::Ended, {"start", "moving 1 16", "swiped 1 16"}},
        // The axis stays horizontal once chosen.
        {{{20, 2}, {22, 90}}, Touch::Phase::Ended, {"start", "moving 1 20", "swiped 1 22"}},
        // Within the axis the direction follows the travel.
        {{{50, 0}, {-20, 0}}, Touch::Phase::Ended, {"start", "moving 1 50", "moving 2 20", "swiped 2 20"}},
        {{{-40, 3}}, Touch::Phase::Ended, {"start", "moving 2 40", "swiped 2 40"}},
        {{{0, -30}}, Touch::Phase::Ended, {"start", "moving 4 30", "swiped 4 30"}},
        {{{0, 30}}, Touch::Phase::Cancelled, {"start", "moving 8 30", "swiped 8 30", "cancelled 8"}},
        {{{5, 5}}, Touch::Phase::Cancelled, {"start", "cancelled 0"}},
    };
    for (const Case& c : cases) {
        log.calls.clear();
        surface->touchesBegan(touch(surface, start, Touch::Phase::Began));
        for (const QPointF& travel : c.moves)
            surface->touchesMoved(touch(surface, start + travel, Touch::Phase::Moved));
        // The finger lifts where its last move ended, so a case needs at least one move.
        const Touch end = touch(surface, start + c.moves.last(), c.last);
        if (c.last == Touch::Phase::Ended)
            surface->touchesEnded(end);
        else
            surface->touchesCancelled(end);
        EXPECT_EQ(log.calls, c.reports) << c.reports.join(" | ").toStdString();
    }
}

TEST_F(ViewsTest, SurfaceWithoutAUrlOrWithAFileUrlPlaysNothing)
{
    auto* surface = place(new KPPlayerLayerView(QRectF(0, 0, 568, 320)));
    struct ErrorLog : KPPlayerLayerViewDelegate {
        QList<int> codes;
        void videoPlayError(const platform::Error& e) override { codes << e.code(); }
    } log;
    surface->setDelegate(&log);
    // With no address set, play shows no loading slogan and reports no error: the list of codes at
    // the end holds only the three from the loop.
    surface->play();
    EXPECT_FALSE(surface->sloganLoadingView()->isAnimating());
    // The first two name local files. The third has a scheme meant for the network but no host, so
    // checking the scheme alone would not stop it.
    for (const char* local : {"/etc/passwd", "file:///etc/passwd", "https:no-host"}) {
        const qsizetype before = log.codes.size();
        surface->changePlayURL(QString::fromLatin1(local));
        surface->play();
        // The two steps, 1,400 and then 200, lie on either side of the 1,500 at which the error
        // comes, so one that comes too early fails as well as one that comes too late.
        platform::Clock::advance(1400);
        EXPECT_EQ(log.codes.size(), before) << local;  // reported after 1.5 s, as a failed stream
        platform::Clock::advance(200);
        EXPECT_EQ(log.codes.size(), before + 1) << local;
    }
    EXPECT_EQ(log.codes, QList<int>({-1002, -1002, -1002}));
    // The refusal comes before any player is made, so nothing has tried to open the addresses.
    EXPECT_EQ(surface->queuePlayer(), nullptr);
}

}  // namespace
