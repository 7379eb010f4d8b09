// A finger through the window's scene: the same pull-down transitions the numeric drags
// show, from real mouse events down to the owner's load and back.

#include "tests/ui/pull/PullTestSupport.h"

#include "platform/ui/TestDriver.h"

#include <gtest/gtest.h>

using namespace pulltest;

namespace {

TEST_F(PullTest, AFingerPullingTheListDownReloadsItOnlyPastTheThreshold)
{
    makeTable();
    platform::TestDriver::layoutAll();
    const QPointF from(160, 150);

    // A short pull springs back and loads nothing.
    platform::TestDriver::drag(window, from, from + QPointF(0, 60), 10, 0.5);
    EXPECT_EQ(owner.headerTextsWhileScrolling, QStringList{kHeaderNormal});
    EXPECT_FALSE(table->reloading());
    platform::TestDriver::settle();
    turn();
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 0);
    EXPECT_TRUE(owner.begins.isEmpty());

    // A long one flips the arrow while the finger is down and reloads on release.
    owner.headerTextsWhileScrolling.clear();
    platform::TestDriver::drag(window, from, from + QPointF(0, 170), 10, 0.5);
    EXPECT_TRUE(owner.headerTextsWhileScrolling.contains(kHeaderPulling));
    EXPECT_EQ(owner.beginsSeenInEndOfDrag, 0);
    EXPECT_TRUE(table->reloading());
    EXPECT_TRUE(owner.begins.isEmpty());
    EXPECT_NE(platform::TestDriver::findViewByText(kLoading, table), nullptr);
    turn();
    EXPECT_EQ(owner.begins, QList<int>{0});
    platform::TestDriver::settle();
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), -60);
    EXPECT_DOUBLE_EQ(table->contentInset().top, 60);

    owner.finishLoad(0);
    platform::TestDriver::settle();
    EXPECT_DOUBLE_EQ(table->contentOffset().y(), 0);
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
    EXPECT_EQ(table->refreshHeaderView()->statusLabel()->text(), kHeaderNormal);
    EXPECT_FALSE(table->reloading());
}

}  // namespace
