#pragma once
// The personal-information page "个人资料": avatar, account, nickname, birthday and
// gender of the signed-in user, with a log-out button under them. The avatar comes
// from the photo library or the camera, scaled to cover 150 x 150 points and sent as
// PNG; the account can be copied; the nickname opens its editor; the birthday and
// the gender are picked and sent. The session's record takes a change only once the
// service accepted it, and is saved then. Pushed by the profile page; main thread.

#include "personal/KPCommonTableViewCell.h"
#include "ui/KPViewController.h"

#include "platform/ui/lists/TableViewDataSource.h"
#include "platform/ui/lists/TableViewDelegate.h"
#include "platform/ui/views/Button.h"

#include <QImage>
#include <QPointer>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {
class Button;
class TableView;
}  // namespace platform

class KPDataPickerView;
class KPImagePickerDelegate;
class KPProfileInfoTableViewCell;
class KPUserDataSource;

class KPProfileInfoViewController final : public KPViewController,
                                          public platform::TableViewDataSource,
                                          public platform::TableViewDelegate {
    Q_OBJECT
public:
    static constexpr char kAvatar[] = "APP_PROFILEINFO_AVATAR";
    static constexpr char kAccount[] = "APP_PROFILEINFO_ACCOUNT";
    static constexpr char kNickname[] = "APP_PROFILEINFO_NICKNAME";
    static constexpr char kBirthday[] = "APP_PROFILEINFO_BIRTHDAY";
    static constexpr char kGender[] = "APP_PROFILEINFO_GENDER";
    // The side, in points, an avatar is scaled to cover.
    static constexpr double kAvatarSide = 150;

    explicit KPProfileInfoViewController(QObject* parent = nullptr);
    ~KPProfileInfoViewController() override;

    platform::TableView* tableView();
    [[nodiscard]] const KPKeyedRows& infoArray() const { return m_infoArray; }
    KPImagePickerDelegate* imagePicker();
    KPDataPickerView* picker();
    KPUserDataSource* userDataSource();
    // The copy bubble while it shows.
    [[nodiscard]] platform::Button* copyMenu() const { return m_copyMenu; }

    // Scaled, proportions kept, to cover side x side points at the screen's scale
    // (each side floor(side * ratio * scale) pixels).
    [[nodiscard]] static QImage scaledAvatar(const QImage& picture, double side, double screenScale);

    // Sends fields; on success runs block (or, without one, shows the answer).
    void changeUserInfoWithParameters(const QVariantMap& fields, std::function<void()> block);
    // Puts the account on the pasteboard.
    void copyAction();
    void actionLogout();
    // What a picked avatar picture goes through: scaled, sent, shown.
    void uploadAvatar(const QImage& picture);
    // The row actions.
    void selectedPhotoWithCell(KPProfileInfoTableViewCell* cell);
    void selectedGenderWithCell(KPProfileInfoTableViewCell* cell);
    void selectedBirthdayWithCell(KPProfileInfoTableViewCell* cell);
    void showCopyMenuForCell(KPProfileInfoTableViewCell* cell);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didReceiveMemoryWarning() override;

    int numberOfRowsInSection(platform::TableView* tableView, int section) override;
    int numberOfSectionsInTableView(platform::TableView* tableView) override;
    platform::TableViewCell* cellForRowAtIndexPath(platform::TableView* tableView,
                                                   const platform::IndexPath& indexPath) override;
    double heightForRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;
    double heightForHeaderInSection(platform::TableView* tableView, int section) override;
    platform::View* viewForHeaderInSection(platform::TableView* tableView, int section) override;
    void didSelectRowAtIndexPath(platform::TableView* tableView, const platform::IndexPath& indexPath) override;

private:
    platform::View* createBottomButton();
    void popToProfile();
    void hideCopyMenu();
    // Saves the session's record after a change the service accepted.
    static void saveUser();

    KPKeyedRows m_infoArray;
    platform::TableView* m_tableView = nullptr;
    KPImagePickerDelegate* m_imagePicker = nullptr;
    QPointer<KPDataPickerView> m_picker;
    std::unique_ptr<KPUserDataSource> m_userDataSource;
    QPointer<platform::Button> m_copyMenu;
};
