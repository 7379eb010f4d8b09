// What alerts and action sheets share: their role buttons, the lists of shown overlays
// of each kind, and freeing themselves after a dismissal.

#include "platform/ui/Window.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/overlays/AlertView.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Exercises alerts and sheets through calls alone: buttons are added and pressed by index, and
// results are read from the index getters, the static lists of shown overlays and QPointers. SetUp
// provides a key window first, because without a window an overlay does not show. Overlays that do
// get shown are heap objects which delete themselves after dismissal, so the tests never delete
// them; those on the stack never become visible.
class ButtonOverlayTest : public testsupport::Test {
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
        // Events posted while the window went away run here, before the base fixture is torn down.
        QCoreApplication::processEvents();
        testsupport::Test::TearDown();
    }
    std::unique_ptr<Window> window;
};

TEST_F(ButtonOverlayTest, AlertCancelAddedLateComesFirstAndMovesTheOthers)
{
    AlertView alert(QStringLiteral("提示"), QString(), nullptr, QString(), {QStringLiteral("好"), QStringLiteral("再看看")});
    EXPECT_EQ(alert.cancelButtonIndex(), -1);
    EXPECT_EQ(alert.firstOtherButtonIndex(), 0);
    // The cancel button is inserted at the front, so the two others move from 0 and 1 to 1 and 2.
    // Indices read before this call are stale.
    EXPECT_EQ(alert.setCancelButton(QStringLiteral("取消")), 0);
    EXPECT_EQ(alert.buttonTitles(), (QStringList{"取消", "好", "再看看"}));
    EXPECT_EQ(alert.firstOtherButtonIndex(), 1);
    // A second call renames the cancel button in place.
    EXPECT_EQ(alert.setCancelButton(QStringLiteral("关闭")), 0);
    EXPECT_EQ(alert.buttonTitles(), (QStringList{"关闭", "好", "再看看"}));
    // With three buttons, 3 is the first index past the end; both it and -1 give an empty title.
    EXPECT_EQ(alert.buttonTitleAtIndex(3), QString());
    EXPECT_EQ(alert.buttonTitleAtIndex(-1), QString());
}

TEST_F(ButtonOverlayTest, SheetRoleButtonsKeepTheIndexTheyGot)
{
    ActionSheet sheet;
    EXPECT_EQ(sheet.addButton(QStringLiteral("分享")), 0);
    // Unlike an alert, a sheet gives a role button the next free index and moves nothing.
    EXPECT_EQ(sheet.setCancelButton(QStringLiteral("取消")), 1);
    EXPECT_EQ(sheet.setDestructiveButton(QStringLiteral("删除")), 2);
    EXPECT_EQ(sheet.addButton(QStringLiteral("收藏")), 3);
    EXPECT_EQ(sheet.setDestructiveButton(QStringLiteral("清空")), 2);
    EXPECT_EQ(sheet.buttonTitles(), (QStringList{"分享", "取消", "清空", "收藏"}));
    EXPECT_EQ(sheet.cancelButtonIndex(), 1);
    EXPECT_EQ(sheet.destructiveButtonIndex(), 2);
    EXPECT_EQ(sheet.firstOtherButtonIndex(), 0);
    EXPECT_EQ(sheet.numberOfButtons(), 4);
}

TEST_F(ButtonOverlayTest, EachKindListsOnlyItsOwnShownOverlays)
{
    auto* alert = new AlertView(QStringLiteral("提示"), QString(), nullptr, QStringLiteral("知道了"));
    auto* sheet = new ActionSheet(QString(), nullptr, QStringLiteral("取消"));
    auto* second = new AlertView(QStringLiteral("再次提示"), QString(), nullptr, QStringLiteral("好"));
    alert->show();
    sheet->showInView(nullptr);
    second->show();
    // Listed in the order they were shown, with the last one on top; the sheet shown in between
    // does not appear.
    EXPECT_EQ(AlertView::visibleAlerts(), (QList<AlertView*>{alert, second}));
    EXPECT_EQ(AlertView::topAlert(), second);
    EXPECT_EQ(ActionSheet::visibleSheets(), QList<ActionSheet*>{sheet});
    EXPECT_EQ(ActionSheet::topSheet(), sheet);

    // Showing again while shown changes nothing.
    alert->show();
    EXPECT_EQ(AlertView::visibleAlerts().size(), 2);

    second->tapButtonAtIndex(0);
    EXPECT_EQ(AlertView::topAlert(), alert);
    sheet->tapButtonAtIndex(0);
    EXPECT_EQ(ActionSheet::topSheet(), nullptr);
    alert->tapButtonAtIndex(0);
    EXPECT_EQ(AlertView::topAlert(), nullptr);
}

TEST_F(ButtonOverlayTest, ADismissedOverlayFreesItselfButABlockMayShowItAgain)
{
    QPointer<AlertView> gone = new AlertView(QStringLiteral("提示"), QString(), nullptr, QStringLiteral("好"));
    gone->show();
    gone->tapButtonAtIndex(0);
    // The overlay is hidden at once but still exists, so it can be asked here. Its deletion comes
    // later, and the QPointer turns null when it does.
    EXPECT_FALSE(gone->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return gone.isNull(); }, 1000));

    // Shown again from its own did-dismiss block: it stays alive and listed.
    QPointer<ActionSheet> again = new ActionSheet(QString(), nullptr, QStringLiteral("取消"));
    int shows = 0;
    again->setDidDismissBlock([&](int) {
        // Shows it again only after the first dismissal; doing so each time would keep the sheet
        // from ever being freed.
        if (shows++ == 0)
            again->showInView(nullptr);
    });
    again->showInView(nullptr);
    again->tapButtonAtIndex(0);
    // A deletion left pending by the first dismissal would strike here, although the sheet is
    // shown again.
    QCoreApplication::processEvents();
    ASSERT_FALSE(again.isNull());
    EXPECT_TRUE(again->isVisible());
    EXPECT_EQ(ActionSheet::topSheet(), again.data());
    again->tapButtonAtIndex(0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return again.isNull(); }, 1000));
}

TEST_F(ButtonOverlayTest, NoWindowNoShow)
{
    window.reset();
    AlertView alert(QStringLiteral("提示"), QString());
    alert.show();
    EXPECT_FALSE(alert.isVisible());
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
    // Dismissing what was never shown runs nothing.
    bool ran = false;
    // Added after the failed show, this is button 0, the one tapped next.
    alert.addButton(QStringLiteral("好"), [&] { ran = true; });
    alert.tapButtonAtIndex(0);
    EXPECT_FALSE(ran);
}

}  // namespace
