// Swapping the view kept in a slot (backgrounds, accessories, side views): the old one
// leaves and is dropped only when it was the owner's subview; the new one is adopted
// only when nobody owns it.

#include "platform/ui/views/SlotSubview.h"
#include "platform/ui/views/View.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

class SlotSubviewTest : public testsupport::Test {};

TEST_F(SlotSubviewTest, TheOldViewLeavesAndTheNewOneIsAdopted)
{
    View owner(QRectF(0, 0, 100, 100));
    QPointer<View> slot;
    QList<View*> dropped;
    const auto drop = [&](View* old) { dropped << old; };

    auto* first = new View(QRectF());
    EXPECT_TRUE(swapSlotSubview(&owner, slot, first, drop));
    EXPECT_EQ(slot.data(), first);
    EXPECT_EQ(first->parent(), &owner);
    EXPECT_TRUE(dropped.isEmpty());
    owner.addSubview(first);

    // The same view again changes nothing.
    EXPECT_FALSE(swapSlotSubview(&owner, slot, first, drop));
    EXPECT_EQ(first->superview(), &owner);

    QObject elsewhere;
    auto* second = new View(QRectF());
    second->setParent(&elsewhere);
    EXPECT_TRUE(swapSlotSubview(&owner, slot, second, drop));
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(dropped, QList<View*>{first});
    EXPECT_EQ(second->parent(), &elsewhere);  // owned elsewhere: stays so

    // An old view that was never placed among the subviews is not the owner's to drop.
    EXPECT_TRUE(swapSlotSubview(&owner, slot, nullptr, drop));
    EXPECT_EQ(slot.data(), nullptr);
    EXPECT_EQ(dropped.size(), 1);
    EXPECT_FALSE(swapSlotSubview(&owner, slot, nullptr, drop));
}

}  // namespace
