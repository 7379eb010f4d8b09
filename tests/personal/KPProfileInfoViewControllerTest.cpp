// The personal-information page: each change reaches the service and, once accepted,
// the stored user record; the avatar is scaled, sent and shown, and a file that is no
// picture is refused; the account is copied only on the user's copy; log-out in and
// out of the review stage.

#include "tests/personal/PersonalFixture.h"

#include "platform/ui/views/DatePicker.h"

#include "personal/KPAvatarImageView.h"
#include "personal/KPChangeViewController.h"
#include "personal/KPImagePickerDelegate.h"
#include "personal/KPProfileInfoTableViewCell.h"
#include "personal/KPProfileInfoViewController.h"
#include "personal/KPProfileViewController.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPUser.h"
#include "ui/KPDataPickerView.h"

#include "platform/foundation/Pasteboard.h"
#include "platform/ui/controllers/ImagePickerController.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/views/Button.h"

#include <QFile>
#include <QPainter>

namespace {

using Info = KPProfileInfoViewController;

class KPProfileInfoViewControllerTest : public personaltest::PersonalFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PersonalFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(signInBuyer());
    }
    // The profile page, then the information page over it.
    Info* openInfo()
    {
        KPRouter::openProfile(screen());
        auto* profile = top<KPProfileViewController>();
        if (!profile)
            return nullptr;
        profile->actionLogin();
        return top<Info>();
    }
    static KPProfileInfoTableViewCell* row(Info* page, int index)
    {
        return qobject_cast<KPProfileInfoTableViewCell*>(
            page->tableView()->cellForRowAtIndexPath(platform::IndexPath::forRow(index, 0)));
    }
    static QJsonObject profileOnService()
    {
        return controlGet(QStringLiteral("state?passport=") + QString::fromLatin1(QUrl::toPercentEncoding(storetest::kBuyer)))
            .value(QStringLiteral("profile"))
            .toObject();
    }
    // The stored record, as the next launch reads it.
    static std::shared_ptr<KPUserInfo> storedRecord()
    {
        relaunch();
        KPUser::shareInstance().initializeUserInfo();
        return KPUser::shareInstance().userInfo();
    }
    static void tapSheet(const QString& title)
    {
        platform::ActionSheet* sheet = platform::ActionSheet::topSheet();
        ASSERT_TRUE(sheet);
        const int index = int(sheet->buttonTitles().indexOf(title));
        ASSERT_GE(index, 0) << title.toStdString();
        sheet->tapButtonAtIndex(index);
        platform::TestDriver::settle();
    }
};

TEST_F(KPProfileInfoViewControllerTest, RowsShowTheRecord)
{
    KPUser::shareInstance().userInfo()->gender = QStringLiteral("1");
    KPUser::shareInstance().userInfo()->birthday = QStringLiteral("1990-02-03");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), QStringLiteral("个人资料"));
    EXPECT_FALSE(row(page, 0)->avatar()->isHidden());
    EXPECT_TRUE(row(page, 0)->arrowImageView()->isHidden());
    EXPECT_EQ(row(page, 1)->cellDesLabel()->text(), storetest::kBuyer);
    EXPECT_TRUE(row(page, 1)->arrowImageView()->isHidden());
    EXPECT_EQ(row(page, 3)->cellDesLabel()->text(), QStringLiteral("1990-02-03"));
    EXPECT_EQ(row(page, 4)->cellDesLabel()->text(), QStringLiteral("男"));
    EXPECT_FALSE(row(page, 4)->arrowImageView()->isHidden());
    EXPECT_EQ(page->heightForRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(0, 0)), 56);
    EXPECT_EQ(page->heightForRowAtIndexPath(page->tableView(), platform::IndexPath::forRow(2, 0)), 44);
}

TEST_F(KPProfileInfoViewControllerTest, GenderAndBirthdaySurviveARestart)
{
    KPUser::shareInstance().userInfo()->birthday = QStringLiteral("1990-02-03");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 4));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("女")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_EQ(standIn().lastRequest(QStringLiteral("/api/user/update")).value(QStringLiteral("params")).toObject()
                  .value(QStringLiteral("gender")).toString(),
              QStringLiteral("2"));
    EXPECT_EQ(row(page, 4)->cellDesLabel()->text(), QStringLiteral("女"));

    ASSERT_TRUE(tapRow(page->tableView(), 0, 3));
    KPDataPickerView* picker = page->picker();
    ASSERT_FALSE(picker->isHidden());
    EXPECT_EQ(picker->picker()->date().date(), QDate(1990, 2, 3)) << "the wheel starts at the birthday given";
    picker->pickerCompletionBlock()(QStringLiteral("1988-08-08"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_EQ(row(page, 3)->cellDesLabel()->text(), QStringLiteral("1988-08-08"));
    EXPECT_EQ(profileOnService().value(QStringLiteral("birthday")).toString(), QStringLiteral("1988-08-08"));

    const auto stored = storedRecord();
    EXPECT_EQ(stored->genderText(), QStringLiteral("女"));
    EXPECT_EQ(stored->birthday, QStringLiteral("1988-08-08"));
}

TEST_F(KPProfileInfoViewControllerTest, RefusedChangeKeepsTheRecordAndShowsWhy)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    fault(QStringLiteral("user/update"), 500, QStringLiteral("服务繁忙"));
    page->changeUserInfoWithParameters({{QStringLiteral("gender"), QStringLiteral("2")}},
                                       [] { KPUser::shareInstance().userInfo()->gender = QStringLiteral("2"); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(page).isEmpty(); }, 8000));
    EXPECT_EQ(tipOf(page), QStringLiteral("服务繁忙"));
    EXPECT_FALSE(isLoading(page));
    EXPECT_NE(KPUser::shareInstance().userInfo()->gender, QStringLiteral("2"));
}

TEST_F(KPProfileInfoViewControllerTest, AvatarIsScaledToCoverItsSide)
{
    struct Case {
        QSize picture;
        double scale;
        QSize sent;
    };
    const Case cases[] = {
        {{600, 400}, 2, {450, 300}},
        {{400, 600}, 2, {300, 450}},
        {{100, 100}, 2, {300, 300}},
        {{3000, 1000}, 3, {1350, 450}},
    };
    for (const Case& c : cases) {
        QImage picture(c.picture, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_EQ(Info::scaledAvatar(picture, 150, c.scale).size(), c.sent) << c.picture.width();
    }
}

TEST_F(KPProfileInfoViewControllerTest, PickedAvatarIsUploadedShownAndKept)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 0));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("手机相册")));
    platform::ImagePickerController* picker = page->imagePicker()->imagePicker();
    ASSERT_TRUE(picker);
    EXPECT_EQ(page->presentedViewController(), picker);

    // A file that is no picture: the picker says so and stays; nothing is sent.
    const QString junk = platform::ImagePickerController::photoLibraryFolder() + QStringLiteral("/junk.png");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    EXPECT_FALSE(picker->pickFile(junk));
    EXPECT_EQ(overlayText(picker->view()), QStringLiteral("无法读取该图片"));
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/avatar/upload")), 0);

    QImage photo(600, 400, QImage::Format_RGB32);
    photo.fill(QColor(200, 120, 40));
    picker->pickImage(photo);
    platform::TestDriver::settle();
    ASSERT_TRUE(waitForRequests(QStringLiteral("/api/avatar/upload")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !isLoading(page); }, 8000));
    EXPECT_FALSE(page->presentedViewController());
    const QString url = KPUser::shareInstance().userInfo()->smallimg;
    EXPECT_TRUE(url.contains(QStringLiteral("/avatars/")));
    // The row shows the sent picture at once: the square crop, scaled to cover 42.
    const QImage shown = row(page, 0)->avatar()->image();
    EXPECT_EQ(shown.size(), QSize(300, 300));
    EXPECT_EQ(storedRecord()->smallimg, url);
}

TEST_F(KPProfileInfoViewControllerTest, CameraWithoutOneSaysSo)
{
    platform::ImagePickerController::setCameraAvailable(false);
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->selectedPhotoWithCell(row(page, 0));
    ASSERT_NO_FATAL_FAILURE(tapSheet(QStringLiteral("拍照")));
    EXPECT_FALSE(page->presentedViewController());
    EXPECT_EQ(tipOf(page), QStringLiteral("此设备没有可用的相机"));
}

TEST_F(KPProfileInfoViewControllerTest, AccountGoesToThePasteboardOnlyOnCopy)
{
    platform::Pasteboard::setString(QStringLiteral("before"));
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 1));
    ASSERT_TRUE(page->copyMenu());
    EXPECT_EQ(platform::Pasteboard::string(), QStringLiteral("before"));
    ASSERT_TRUE(platform::TestDriver::tap(page->copyMenu()));
    EXPECT_EQ(platform::Pasteboard::string(), storetest::kBuyer);
    EXPECT_EQ(tipOf(page), QStringLiteral("复制成功"));
}

TEST_F(KPProfileInfoViewControllerTest, NicknameRowOpensTheEditorWithTheName)
{
    KPUser::shareInstance().userInfo()->nickname = QStringLiteral("小王");
    Info* page = openInfo();
    ASSERT_TRUE(page);
    ASSERT_TRUE(tapRow(page->tableView(), 0, 2));
    auto* editor = top<KPChangeViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), QStringLiteral("昵称"));
    EXPECT_EQ(editor->changeValue(), QStringLiteral("小王"));
}

TEST_F(KPProfileInfoViewControllerTest, LogOutReturnsToTheProfileSignedOut)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->actionLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !KPUser::shareInstance().isLogin(); }, 8000));
    auto* profile = top<KPProfileViewController>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->nameLabel()->text(), QStringLiteral("未登录"));
    EXPECT_EQ(storedRecord()->authToken, QString());
}

TEST_F(KPProfileInfoViewControllerTest, RefusedLogOutStaysWithNoOverlay)
{
    Info* page = openInfo();
    ASSERT_TRUE(page);
    fault(QStringLiteral("user/logout"), 500, QStringLiteral("退出太频繁"));
    page->actionLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tipOf(page).isEmpty(); }, 8000));
    EXPECT_EQ(tipOf(page), QStringLiteral("退出太频繁"));
    EXPECT_FALSE(isLoading(page));
    EXPECT_TRUE(KPUser::shareInstance().isLogin());
    EXPECT_EQ(top<Info>(), page);
}

struct ReviewLogOut {
    bool restored;
    const char* storePassport;  // nullptr: none in the keychain
    int rightsRequests;
};

class KPProfileInfoReviewLogOutTest : public KPProfileInfoViewControllerTest,
                                      public ::testing::WithParamInterface<ReviewLogOut> {};

TEST_P(KPProfileInfoReviewLogOutTest, ReturnsToTheProfileAfterTheDevicesRights)
{
    const ReviewLogOut& c = GetParam();
    KPUser::shareInstance().setIsReviewStage(true);
    KPPurchaseManager_SandBox::setIsRestored(c.restored);
    KPPurchaseManager_SandBox::setIsPurchased(false);
    if (c.storePassport)
        KPPurchaseManager_SandBox::setStorePassport(QLatin1String(c.storePassport));
    else
        KPPurchaseManager_SandBox::deleteStorePassport();
    Info* page = openInfo();
    ASSERT_TRUE(page);
    page->actionLogout();
    ASSERT_TRUE(testsupport::waitUntil([&] { return top<KPProfileViewController>() != nullptr; }, 8000));
    testsupport::spin(100);
    EXPECT_EQ(standIn().requestCount(QStringLiteral("/api/sandbox/user/privileges")), c.rightsRequests);
    EXPECT_FALSE(KPUser::shareInstance().isLogin());
}

INSTANTIATE_TEST_SUITE_P(Stages, KPProfileInfoReviewLogOutTest,
                         ::testing::Values(ReviewLogOut{false, "device-1", 0},  // neither flag: the keychain unread
                                           ReviewLogOut{true, nullptr, 0},      // no device passport
                                           ReviewLogOut{true, "device-1", 1}));  // its rights reloaded first

}  // namespace
