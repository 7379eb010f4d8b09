// View animations: model values change at once, the picture moves on the clock, and
// completion(finished) runs at the end, with false when a later change interrupts it.

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/views/LayerAnimation.h"
#include "platform/ui/views/View.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace platform;

namespace {

// Compares three things as animations run: the model value, which changes at once, the
// presentation, which moves with the clock, and the flag handed to the completion. The fixture
// starts in instant mode, so a test about timing switches that off first and then steps the time
// with Clock::advance. Results are kept in std::optional<bool>, which separates a completion that
// has not run from one that ran with false.
class AnimationTest : public testsupport::Test {
protected:
    View view{QRectF(0, 0, 100, 100)};
};

TEST_F(AnimationTest, InstantAnimationsCompleteBeforeAnimateReturns)
{
    std::optional<bool> finished;
    View::animate(0.3, [&] {
        view.setAlpha(0);
        view.setFrame(QRectF(10, 20, 50, 60));
    }, [&](bool f) { finished = f; });
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    EXPECT_DOUBLE_EQ(view.alpha(), 0);
    EXPECT_EQ(view.frame(), QRectF(10, 20, 50, 60));
    EXPECT_DOUBLE_EQ(view.presentation().alpha, 0);
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(AnimationTest, OnTheClockTheModelIsSetAtOnceAndThePictureFollows)
{
    Testing::setInstantAnimations(false);
    std::optional<bool> finished;
    // Duration comes first, then delay. The linear curve makes the halfway values predictable.
    View::animate(1.0, 0, AnimationCurveLinear, [&] {
        view.setAlpha(0);
        view.setCenter(QPointF(250, 50));
    }, [&](bool f) { finished = f; });
    EXPECT_DOUBLE_EQ(view.alpha(), 0);
    EXPECT_EQ(view.center(), QPointF(250, 50));
    EXPECT_TRUE(view.isAnimating());
    // Durations are in seconds but the clock steps in milliseconds, so this is half of 1.0. Alpha
    // is halfway from 1 to 0, and the centre's x, going from 50 to 250, is near 150.
    Clock::advance(500);
    EXPECT_NEAR(view.presentation().alpha, 0.5, 0.05);
    EXPECT_NEAR(view.presentation().center.x(), 150, 10);
    EXPECT_FALSE(finished.has_value());
    Clock::advance(500);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    EXPECT_DOUBLE_EQ(view.presentation().alpha, 0);
    EXPECT_EQ(view.presentation().center, QPointF(250, 50));
    EXPECT_FALSE(view.isAnimating());
}

// The engine is a service of the launch: a relaunch ends what ran, and nothing of it
// comes back when the clock reaches its end.
TEST_F(AnimationTest, ARelaunchEndsTheLaunchsAnimationsForGood)
{
    Testing::setInstantAnimations(false);
    std::optional<bool> finished;
    View::animate(
        1.0, 0, AnimationCurveLinear, [&] { view.setAlpha(0); }, [&](bool f) { finished = f; });
    std::optional<bool> faded;
    // A keyed layer animation runs beside the block one, so that both kinds are seen to end with
    // the relaunch.
    LayerAnimation fade = LayerAnimation::fade(1.0);
    fade.completion = [&](bool f) { faded = f; };
    view.addAnimation(QStringLiteral("fade"), fade);
    ASSERT_TRUE(view.isAnimating());
    relaunch();
    // Set again for the new launch, so that the time step below is not taken in instant mode.
    Testing::setInstantAnimations(false);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_TRUE(view.animationKeys().isEmpty());
    // Twice the length of both animations. Neither completion runs, not even with false, which is
    // how a relaunch differs from an interruption.
    Clock::advance(2000);
    EXPECT_FALSE(finished.has_value());
    EXPECT_FALSE(faded.has_value());
}

TEST_F(AnimationTest, ALaterChangeOfTheSamePropertyInterruptsTheFirst)
{
    Testing::setInstantAnimations(false);
    std::optional<bool> first;
    std::optional<bool> second;
    View::animate(1.0, [&] { view.setAlpha(0); }, [&](bool f) { first = f; });
    Clock::advance(200);
    View::animate(1.0, [&] { view.setAlpha(1); }, [&](bool f) { second = f; });
    // Runs what is already due without moving the time, so the first completion arrives while the
    // second animation is still at its start.
    Clock::runDue();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(*first);
    EXPECT_FALSE(second.has_value());
    // The second animation counts from its own start at 200 ms, so it ends at 1200 ms.
    Clock::advance(1000);
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(*second);
    EXPECT_DOUBLE_EQ(view.alpha(), 1);
}

TEST_F(AnimationTest, ADirectChangeInterruptsAndOtherPropertiesKeepRunning)
{
    Testing::setInstantAnimations(false);
    std::optional<bool> finished;
    // One completion serves both properties. It waits for the last of them and reports false if
    // either was cut short.
    View::animate(1.0, [&] {
        view.setAlpha(0);
        view.setCenter(QPointF(200, 200));
    }, [&](bool f) { finished = f; });
    view.setAlpha(0.5);  // outside any block: the alpha part stops here
    EXPECT_DOUBLE_EQ(view.presentation().alpha, 0.5);
    Clock::advance(100);
    EXPECT_FALSE(finished.has_value());  // the centre still moves
    Clock::advance(900);
    ASSERT_TRUE(finished.has_value());
    // False although the centre ran its full 1000 ms, because the alpha part was interrupted.
    EXPECT_FALSE(*finished);
}

TEST_F(AnimationTest, DelayAndEmptyAnimationsStillCompleteOnTime)
{
    Testing::setInstantAnimations(false);
    std::optional<bool> finished;
    // The block changes nothing, yet the delay and duration still count: 500 + 500 ms, so the
    // completion is not due at 999 and is due at 1000.
    View::animate(0.5, 0.5, AnimationNone, [] {}, [&](bool f) { finished = f; });
    Clock::advance(999);
    EXPECT_FALSE(finished.has_value());
    Clock::advance(1);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
}

TEST_F(AnimationTest, PerformWithoutAnimationSetsAtOnceInsideABlock)
{
    Testing::setInstantAnimations(false);
    View::animate(1.0, [&] {
        // The inner call wins over the enclosing block, so the picture jumps to 0.25 and nothing
        // is left running.
        View::performWithoutAnimation([&] { view.setAlpha(0.25); });
    });
    EXPECT_DOUBLE_EQ(view.presentation().alpha, 0.25);
    EXPECT_FALSE(view.isAnimating());
}

TEST_F(AnimationTest, KeyedLayerAnimationsAreListedUntilTheyEnd)
{
    Testing::setInstantAnimations(false);
    LayerAnimation fade;
    fade.keyPath = QStringLiteral("opacity");
    fade.fromValue = 0.0;
    fade.toValue = 1.0;
    fade.duration = 0.5;
    std::optional<bool> finished;
    fade.completion = [&](bool f) { finished = f; };
    view.addAnimation(QStringLiteral("animateOpacity"), fade);
    EXPECT_EQ(view.animationKeys(), QStringList{"animateOpacity"});
    // opacity() reads the picture, while alpha() reads the model.
    EXPECT_NEAR(view.opacity(), 0.0, 0.01);  // the picture starts from the animation's value
    EXPECT_DOUBLE_EQ(view.alpha(), 1.0);  // the model does not change
    Clock::advance(500);
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    EXPECT_TRUE(view.animationKeys().isEmpty());
    EXPECT_DOUBLE_EQ(view.opacity(), 1.0);

    LayerAnimation spin;
    spin.keyPath = QStringLiteral("transform.rotation.z");
    spin.toValue = 2 * M_PI;
    spin.duration = 1;
    // An infinite count: after 5000 ms, five full turns, the animation is still listed and only
    // its removal ends it.
    spin.repeatCount = HUGE_VAL;
    std::optional<bool> spinFinished;
    spin.completion = [&](bool f) { spinFinished = f; };
    view.addAnimation(QStringLiteral("spin"), spin);
    Clock::advance(5000);
    EXPECT_EQ(view.animationKeys(), QStringList{"spin"});
    view.removeAnimation(QStringLiteral("spin"));
    // Removal reports false at once, with no clock step in between.
    ASSERT_TRUE(spinFinished.has_value());
    EXPECT_FALSE(*spinFinished);
}

TEST_F(AnimationTest, InstantModeCompletesFiniteLayerAnimationsAtOnce)
{
    std::optional<bool> finished;
    // The outer lambda is called on the spot just to build the argument. The completion refers to
    // the test's own variable, so it stays valid after that lambda is gone.
    view.addAnimation(QStringLiteral("fade"), [&] {
        LayerAnimation a = LayerAnimation::fade(0.5);
        a.completion = [&](bool f) { finished = f; };
        return a;
    }());
    ASSERT_TRUE(finished.has_value());
    EXPECT_TRUE(*finished);
    EXPECT_TRUE(view.animationKeys().isEmpty());
}

}  // namespace
