#include "personal/KPProfileInfoViewController.h"

#include "personal/KPAvatarImageView.h"
#include "personal/KPBarInsets.h"
#include "personal/KPChangeViewController.h"
#include "personal/KPImagePickerDelegate.h"
#include "personal/KPProfileInfoTableViewCell.h"
#include "personal/KPProfileViewController.h"
#include "purchase/KPPurchaseManager_SandBox.h"
#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "ui/KPDataPickerView.h"
#include "ui/KPHubView.h"
#include "ui/KPSystemVersion.h"

#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/Pasteboard.h"
#include "platform/ui/Application.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/lists/TableView.h"
#include "platform/ui/overlays/ActionSheet.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/DatePicker.h"
#include "platform/ui/views/Label.h"

#include <QBuffer>

#include <algorithm>
#include <cmath>

namespace {

const QString kCellIdentifier = QStringLiteral("settingCellIdentifier");

}  // namespace

KPProfileInfoViewController::KPProfileInfoViewController(QObject* parent) : KPViewController(parent) {}

KPProfileInfoViewController::~KPProfileInfoViewController()
{
    if (m_userDataSource)
        m_userDataSource->cancelAllOperations();
}

platform::TableView* KPProfileInfoViewController::tableView()
{
    if (!m_tableView) {
        m_tableView = new platform::TableView(view()->bounds(), platform::TableView::Style::Plain);
        m_tableView->setDelegate(this);
        m_tableView->setDataSource(this);
        m_tableView->setBackgroundColor(QColor());
        m_tableView->setBackgroundView(nullptr);
        m_tableView->setSeparatorStyle(platform::TableView::SeparatorStyle::None);
        KPBarInsets::placeBelowBar(m_tableView);
    }
    return m_tableView;
}

KPImagePickerDelegate* KPProfileInfoViewController::imagePicker()
{
    if (!m_imagePicker)
        m_imagePicker = new KPImagePickerDelegate(this);
    return m_imagePicker;
}

KPDataPickerView* KPProfileInfoViewController::picker()
{
    if (!m_picker) {
        m_picker = new KPDataPickerView(view()->bounds());
        view()->addSubview(m_picker);
    }
    return m_picker;
}

KPUserDataSource* KPProfileInfoViewController::userDataSource()
{
    if (!m_userDataSource)
        m_userDataSource = std::make_unique<KPUserDataSource>(dataSource());
    return m_userDataSource.get();
}

void KPProfileInfoViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("个人资料"));
    createLeftButton();
    auto row = [](const char* key, const char* title) { return KPKeyedRow(QLatin1String(key), QString::fromUtf8(title)); };
    m_infoArray = {{row(kAvatar, "头像"), row(kAccount, "账号"), row(kNickname, "昵称"), row(kBirthday, "生日"),
                    row(kGender, "性别")}};
    view()->addSubview(tableView());
    tableView()->setTableFooterView(createBottomButton());
}

void KPProfileInfoViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // Back from the picture picker, whose light bar had the dark status bar.
    platform::Application::shared().setStatusBarStyle(KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0
                                                          ? platform::StatusBarStyle::LightContent
                                                          : platform::StatusBarStyle::BlackOpaque);
    if (m_tableView)
        m_tableView->reloadData();
}

void KPProfileInfoViewController::didReceiveMemoryWarning()
{
    if (isViewLoaded() && !view()->window()) {
        hideCopyMenu();
        if (m_tableView) {
            m_tableView->removeFromSuperview();
            m_tableView->deleteLater();
            m_tableView = nullptr;
        }
        if (m_picker) {
            m_picker->removeFromSuperview();
            m_picker->deleteLater();
        }
    }
    KPViewController::didReceiveMemoryWarning();
}

platform::View* KPProfileInfoViewController::createBottomButton()
{
    const double width = view()->bounds().width();
    auto* footer = new platform::View(QRectF(0, 0, width, 75));
    footer->setBackgroundColor(QColor());
    auto* button = new platform::Button(QRectF(17, 28, width - 34, 43), footer);
    button->setTitle(QStringLiteral("退出登录"));
    button->setTitleFont(platform::Font::systemFont(14));
    button->setTitleColor(QColor(203, 203, 203));
    button->setTitleColor(QColor(100, 100, 100), platform::ControlStateHighlighted);
    button->setBackgroundImage(platform::ResizableImage{
        KPUtility::imageWithName(QStringLiteral("com_btn_cancel_normal@2x")), platform::EdgeInsets(10, 5, 10, 5),
        platform::ImageResizingMode::Stretch});
    button->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) { actionLogout(); }, this);
    return footer;
}

void KPProfileInfoViewController::saveUser()
{
    KPUser::shareInstance().saveUserInfo();
}

void KPProfileInfoViewController::changeUserInfoWithParameters(const QVariantMap& fields, std::function<void()> block)
{
    showLoadingView(QStringLiteral("发送中..."));
    QPointer<KPProfileInfoViewController> self(this);
    userDataSource()->changeUserInfo(fields, [self, block](bool success, const KPCallBackResult& result) {
        if (!self)
            return;
        self->hideLoadingView();
        if (success && block)
            block();
        else
            self->showTipMessage(KPCallBackMessage(result));
    });
}

QImage KPProfileInfoViewController::scaledAvatar(const QImage& picture, double side, double screenScale)
{
    if (picture.isNull())
        return {};
    const double ratio = picture.devicePixelRatio();
    const double width = picture.width() / ratio;
    const double height = picture.height() / ratio;
    const double factor = std::max(side / width, side / height);
    const int pixelsWide = std::max(1, int(std::floor(width * factor * screenScale)));
    const int pixelsHigh = std::max(1, int(std::floor(height * factor * screenScale)));
    QImage scaled = picture.scaled(pixelsWide, pixelsHigh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(screenScale);
    return scaled;
}

void KPProfileInfoViewController::uploadAvatar(const QImage& picture)
{
    const QImage scaled = scaledAvatar(picture, kAvatarSide, platform::DeviceProfile::current().scale);
    QByteArray png;
    QBuffer buffer(&png);
    if (scaled.isNull() || !buffer.open(QIODevice::WriteOnly) || !scaled.save(&buffer, "PNG")) {
        showTipMessage(QStringLiteral("无法读取该图片"));
        return;
    }
    showLoadingView(QStringLiteral("上传中..."));
    QPointer<KPProfileInfoViewController> self(this);
    userDataSource()->uploadUserAvatar(png, [self, scaled](bool success, const KPCallBackResult& result) {
        if (!self)
            return;
        self->hideLoadingView();
        if (!success) {
            self->showTipMessage(KPCallBackMessage(result));
            return;
        }
        saveUser();
        // The row shows the picture sent, without waiting for the address to load.
        if (self->m_tableView) {
            if (auto* cell = qobject_cast<KPProfileInfoTableViewCell*>(
                    self->m_tableView->cellForRowAtIndexPath(platform::IndexPath::forRow(0, 0)));
                cell && cell->key() == QLatin1String(kAvatar))
                cell->avatar()->setImage(scaled);
        }
    });
}

void KPProfileInfoViewController::selectedPhotoWithCell(KPProfileInfoTableViewCell*)
{
    QPointer<KPProfileInfoViewController> self(this);
    imagePicker()->setImagePickerCompletionBlock([self](const QImage& picture) {
        if (self)
            self->uploadAvatar(picture);
    });
    // The avatar is sent at no more than it covers: a photo of many megapixels is read
    // only that large.
    const int coverPixels = int(std::ceil(kAvatarSide * platform::DeviceProfile::current().scale));
    imagePicker()->setPictureCoverSize(QSize(coverPixels, coverPixels));
    imagePicker()->setImagePickerFailureBlock([self](const QString& message) {
        if (!self)
            return;
        // The picker stays up over the page: the reason shows on it.
        if (platform::ImagePickerController* shown = self->imagePicker()->imagePicker())
            KPHubView::showTipToView(shown->view(), message);
        else
            self->showTipMessage(message);
    });
    auto* sheet = new platform::ActionSheet(QStringLiteral("修改头像"));
    auto present = [self](int source) {
        if (!self)
            return;
        if (!self->imagePicker()->presentFromController(self, source))
            self->showTipMessage(source == 1 ? QStringLiteral("此设备没有可用的相机") : QStringLiteral("无法打开相册"));
    };
    sheet->addButton(QStringLiteral("手机相册"), [present] { present(0); });
    sheet->addButton(QStringLiteral("拍照"), [present] { present(1); });
    sheet->setCancelButton(QStringLiteral("取消"));
    sheet->showInView(view());
}

void KPProfileInfoViewController::selectedBirthdayWithCell(KPProfileInfoTableViewCell* cell)
{
    QPointer<KPProfileInfoViewController> self(this);
    QPointer<KPProfileInfoTableViewCell> row(cell);
    KPDataPickerView* sheet = picker();
    // The wheel starts at the birthday the user already gave, when it reads as a date.
    const QDate given = QDate::fromString(KPUser::shareInstance().userInfo()->birthday, QStringLiteral("yyyy-MM-dd"));
    if (given.isValid() && sheet->picker())
        sheet->picker()->setDate(QDateTime(given, QTime(12, 0)));
    sheet->setPickerCompletionBlock([self, row](const QString& date) {
        if (!self)
            return;
        self->changeUserInfoWithParameters({{QStringLiteral("birthday"), date}}, [self, row, date] {
            KPUser::shareInstance().userInfo()->birthday = date;
            saveUser();
            if (!self)
                return;
            if (self->m_picker)
                self->m_picker->hidden();
            if (row && row->key() == QLatin1String(kBirthday))
                row->cellDesLabel()->setText(date);
        });
    });
    sheet->show();
}

void KPProfileInfoViewController::selectedGenderWithCell(KPProfileInfoTableViewCell* cell)
{
    QPointer<KPProfileInfoViewController> self(this);
    QPointer<KPProfileInfoTableViewCell> row(cell);
    auto choose = [self, row](const QString& code) {
        if (!self)
            return;
        self->changeUserInfoWithParameters({{QStringLiteral("gender"), code}}, [row, code] {
            KPUserInfo& info = *KPUser::shareInstance().userInfo();
            info.setGender(code);
            saveUser();
            if (row && row->key() == QLatin1String(kGender))
                row->cellDesLabel()->setText(info.genderText());
        });
    };
    auto* sheet = new platform::ActionSheet(QStringLiteral("修改性别"));
    sheet->addButton(QStringLiteral("男"), [choose] { choose(QStringLiteral("1")); });
    sheet->addButton(QStringLiteral("女"), [choose] { choose(QStringLiteral("2")); });
    sheet->setCancelButton(QStringLiteral("取消"));
    sheet->showInView(view());
}

void KPProfileInfoViewController::showCopyMenuForCell(KPProfileInfoTableViewCell* cell)
{
    hideCopyMenu();
    if (!cell)
        return;
    const QRectF rowFrame = cell->convertRectToView(cell->bounds(), view());
    auto* menu = new platform::Button(QRectF(rowFrame.center().x() - 30, rowFrame.top() - 34, 60, 34));
    menu->setBackgroundColor(QColor(20, 20, 20, 235));
    menu->setCornerRadius(6);
    menu->setTitle(QStringLiteral("复制"));
    menu->setTitleColor(Qt::white);
    menu->setTitleFont(platform::Font::systemFont(14));
    menu->addTarget(platform::ControlEventTouchUpInside, [this](platform::Control*) {
        copyAction();
        hideCopyMenu();
    }, this);
    view()->addSubview(menu);
    m_copyMenu = menu;
}

void KPProfileInfoViewController::hideCopyMenu()
{
    if (m_copyMenu) {
        m_copyMenu->removeFromSuperview();
        m_copyMenu->deleteLater();
    }
}

void KPProfileInfoViewController::copyAction()
{
    platform::Pasteboard::setString(KPUser::shareInstance().userInfo()->passport);
    showTipMessage(QStringLiteral("复制成功"));
}

void KPProfileInfoViewController::popToProfile()
{
    platform::NavigationController* navigation = navigationController();
    if (!navigation)
        return;
    for (platform::ViewController* page : navigation->viewControllers()) {
        if (qobject_cast<KPProfileViewController*>(page)) {
            navigation->popToViewController(page, true);
            return;
        }
    }
    navigation->popViewController(true);
}

void KPProfileInfoViewController::actionLogout()
{
    showLoadingView(QStringLiteral("退出中..."));
    QPointer<KPProfileInfoViewController> self(this);
    userDataSource()->logoutWithCallBack([self](bool success, const KPCallBackResult& result) {
        if (!self)
            return;
        self->hideLoadingView();
        if (!success) {
            self->showTipMessage(KPCallBackMessage(result));
            return;
        }
        self->showTipMessage(QStringLiteral("退出成功"));
        if (!KPUser::shareInstance().isReviewStage()) {
            self->popToProfile();
            return;
        }
        KPPurchaseManager_SandBox& sandbox = KPPurchaseManager_SandBox::shareInstance();
        sandbox.clearPrivileges();
        if (!KPPurchaseManager_SandBox::isRestored() && !KPPurchaseManager_SandBox::isPurchased()) {
            self->popToProfile();
            return;
        }
        const QString passport = KPPurchaseManager_SandBox::storePassport();
        if (passport.isEmpty()) {
            self->popToProfile();
            return;
        }
        auto done = [self] {
            if (self)
                self->popToProfile();
        };
        sandbox.refreshPrivileges_SandBoxPassport(passport, done, [done](const QString&) { done(); }, false, self);
    });
}

int KPProfileInfoViewController::numberOfSectionsInTableView(platform::TableView*)
{
    return int(m_infoArray.size());
}

int KPProfileInfoViewController::numberOfRowsInSection(platform::TableView*, int section)
{
    return KPKeyedRowCount(m_infoArray, section);
}

platform::TableViewCell* KPProfileInfoViewController::cellForRowAtIndexPath(platform::TableView* table,
                                                                            const platform::IndexPath& indexPath)
{
    auto* cell = qobject_cast<KPProfileInfoTableViewCell*>(table->dequeueReusableCell(kCellIdentifier));
    if (!cell)
        cell = new KPProfileInfoTableViewCell(platform::TableViewCell::CellStyle::Subtitle, kCellIdentifier);
    cell->configurCellStyleWithIndexPath(indexPath, m_infoArray);
    return cell;
}

double KPProfileInfoViewController::heightForRowAtIndexPath(platform::TableView*, const platform::IndexPath& indexPath)
{
    return indexPath.row == 0 ? 56 : 44;
}

double KPProfileInfoViewController::heightForHeaderInSection(platform::TableView*, int)
{
    return 38;
}

platform::View* KPProfileInfoViewController::viewForHeaderInSection(platform::TableView*, int)
{
    return KPKeyedSectionGap(view()->bounds().width(), 38);
}

void KPProfileInfoViewController::didSelectRowAtIndexPath(platform::TableView* table,
                                                          const platform::IndexPath& indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    auto* cell = qobject_cast<KPProfileInfoTableViewCell*>(table->cellForRowAtIndexPath(indexPath));
    if (!cell)
        return;
    const QString& key = cell->key();
    if (key == QLatin1String(kAvatar)) {
        selectedPhotoWithCell(cell);
    } else if (key == QLatin1String(kAccount)) {
        showCopyMenuForCell(cell);
    } else if (key == QLatin1String(kNickname)) {
        if (navigationController())
            navigationController()->pushViewController(
                new KPChangeViewController(QStringLiteral("昵称"), KPUser::shareInstance().userInfo()->nickname), true);
    } else if (key == QLatin1String(kBirthday)) {
        selectedBirthdayWithCell(cell);
    } else if (key == QLatin1String(kGender)) {
        selectedGenderWithCell(cell);
    }
}

#include "moc_KPProfileInfoViewController.cpp"
