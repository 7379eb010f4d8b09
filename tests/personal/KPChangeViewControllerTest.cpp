// Nickname editing: the rule, what each text leads to, the saved record, and the
// request ending with the screen.

#include "tests/personal/PersonalFixture.h"

#include "personal/KPChangeViewController.h"
#include "service/KPUser.h"

#include "platform/ui/text/TextField.h"

namespace {

class KPChangeViewControllerTest : public personaltest::PersonalFixture {
protected:
    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in, so each step is wrapped:
        // otherwise a failed sign-in would let the tests run without a user.
        ASSERT_NO_FATAL_FAILURE(PersonalFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(signInBuyer());
        // Set after the sign-in and equal to the name openEditor passes, so that saving 小王 is no
        // change.
        KPUser::shareInstance().userInfo()->nickname = QStringLiteral("小王");
    }
    KPChangeViewController* openEditor()
    {
        // Pushed without animation, so the editor can be looked up at once. The result is null
        // when it is not on top, and callers assert on it first.
        screen()->navigationController()->pushViewController(
            new KPChangeViewController(QStringLiteral("昵称"), QStringLiteral("小王")), false);
        return top<KPChangeViewController>();
    }
    // Writes the field and calls the button's handler directly, with no key events. It returns
    // before a reply is read, so a test that expects a request must wait for its effect.
    static void save(KPChangeViewController* editor, const QString& text)
    {
        editor->textField()->setText(text);
        editor->rightButtonClicked();
    }
};

TEST_F(KPChangeViewControllerTest, NicknameRule)
{
    struct Case {
        QString text;
        bool valid;
    };
    // Length counts characters, not bytes: 中文 is two, though it takes six bytes in UTF-8. Both
    // ends of the range are here, with 2 and 12 accepted and 1 and 13 refused.
    const Case cases[] = {
        {QStringLiteral("ab"), true},
        {QStringLiteral("小王"), true},
        {QStringLiteral("abcdefghij12"), true},
        {QStringLiteral("中文English123"), true},    // 12 characters
        {QStringLiteral("中文English1234"), false},  // 13
        {QStringLiteral("a"), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("   "), false},
        {QStringLiteral("ab!"), false},
        {QStringLiteral("ab\n"), false},  // a line break is no end of the text
        {QStringLiteral("Ωμέγα"), false},
        {QStringLiteral("ｗｉｄｅ"), false},  // full-width letters
        {QStringLiteral("龥龥"), true},       // U+9FA5, the last ideograph taken
        {QStringLiteral("\u9FA6\u9FA6"), false},
        {QString(), false},
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide those after it; the streamed text
    // names the row.
    for (const Case& c : cases)
        EXPECT_EQ(KPChangeViewController::isValidNickname(c.text), c.valid) << c.text.toStdString();
}

TEST_F(KPChangeViewControllerTest, WhatSaveDoesWithEachText)
{
    struct Case {
        QString text;
        QString tip;  // empty: the text is sent
    };
    // Only an empty field is asked to be filled in. Two blanks have an allowed length but not
    // allowed characters, so they get the tip about the rule.
    const Case cases[] = {
        {QString(), QStringLiteral("请输入昵称")},
        {QStringLiteral("a b"), QStringLiteral("2~12个中英文或数字字符")},
        {QStringLiteral("  "), QStringLiteral("2~12个中英文或数字字符")},
        {QStringLiteral("x"), QStringLiteral("2~12个中英文或数字字符")},
        {QStringLiteral("<script>"), QStringLiteral("2~12个中英文或数字字符")},
    };
    KPChangeViewController* editor = openEditor();
    ASSERT_TRUE(editor);
    // One editor serves the whole table, which works because a refused text leaves it open.
    for (const Case& c : cases) {
        save(editor, c.text);
        EXPECT_EQ(overlayText(editor->view()), c.tip) << c.text.toStdString();
    }
    // Counted once after the loop: none of the five texts may have reached the service.
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/update")), 0);
    EXPECT_EQ(top<KPChangeViewController>(), editor);
}

TEST_F(KPChangeViewControllerTest, UnchangedNameClosesWithoutARequest)
{
    KPChangeViewController* editor = openEditor();
    ASSERT_TRUE(editor);
    save(editor, QStringLiteral("小王"));
    // Checked without a wait, since closing on an unchanged name depends on no reply.
    EXPECT_EQ(top<KPChangeViewController>(), nullptr);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/user/update")), 0);
}

TEST_F(KPChangeViewControllerTest, AcceptedNameIsSavedAndTheScreenCloses)
{
    KPChangeViewController* editor = openEditor();
    ASSERT_TRUE(editor);
    save(editor, QStringLiteral("老王2"));
    // The screen closes only once the service has accepted the name, so the request and the record
    // are checked after this wait.
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<KPChangeViewController>() == nullptr; }, 8000));
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/user/update")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("nick")).toString(),
              QStringLiteral("老王2"));
    // The record is read again from storage, so the name still held in memory cannot satisfy the
    // check.
    relaunch();
    KPUser::shareInstance().initializeUserInfo();
    EXPECT_EQ(KPUser::shareInstance().userInfo()->nickname, QStringLiteral("老王2"));
}

TEST_F(KPChangeViewControllerTest, RefusedNameStaysInTheField)
{
    KPChangeViewController* editor = openEditor();
    ASSERT_TRUE(editor);
    // Set before the save, because the save itself sends the request to be refused.
    fault(QStringLiteral("user/update"), 403, QStringLiteral("昵称已被使用"));
    save(editor, QStringLiteral("老王"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return overlayText(editor->view()) == QStringLiteral("昵称已被使用"); },
                                       8000));
    // The refused text stays for the user to alter while the record keeps the old name: the record
    // follows the service's answer, not the field.
    EXPECT_EQ(editor->textField()->text(), QStringLiteral("老王"));
    EXPECT_EQ(KPUser::shareInstance().userInfo()->nickname, QStringLiteral("小王"));
}

TEST_F(KPChangeViewControllerTest, LeavingCancelsTheRequest)
{
    KPChangeViewController* editor = openEditor();
    ASSERT_TRUE(editor);
    // A QPointer turns null when its object is destroyed, so the deletion can be tested after the
    // pop without touching the raw pointer.
    QPointer<KPChangeViewController> watched(editor);
    save(editor, QStringLiteral("老王"));
    // Gone before any reply can be read.
    screen()->navigationController()->popViewController(false);
    // Runs the release the pop queued on the application, and nothing of the network.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    // A deferred delete normally waits for the event loop. Sending it here destroys the editor
    // without running a loop that could also read the reply; it comes second to catch a delete
    // posted by the release.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(watched);
    // Now the loop does run, giving a reply time to arrive; the record must still hold the old
    // name.
    testsupport::spin(300);
    EXPECT_EQ(KPUser::shareInstance().userInfo()->nickname, QStringLiteral("小王"));
}

}  // namespace
