/*
 * Lays out the code-entry page and forwards its taps to a controller that it creates in the
 * constructor and owns as a QObject child. The controller works back through the page's accessors:
 * it reads the code from the field and disables the button while a redemption runs. viewDidLoad
 * builds the views and then asks for the hotline, whose answer comes back through refreshView.
 */
#include "store/KPActivateCardVC.h"

#include "service/KPAFDataSource.h"
#include "service/KPUtility.h"
#include "store/KPActivateCardController.h"
#include "store/KPStorePage.h"
#include "ui/KPTextField.h"

#include "platform/analytics/Analytics.h"
#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"

KPActivateCardVC::KPActivateCardVC(int type, QObject* parent)
    : KPViewController(parent), m_controller(new KPActivateCardController(this))
{
    // The controller starts without a page; until this call its tips, scanner and contact request
    // have no page to work with.
    m_controller->setActivateCardVC(this);
    // Decides the channel sent with the code: type 1, for instance, becomes "1006" in
    // channelForType.
    m_controller->setActivateType(type);
}

KPActivateCardVC::~KPActivateCardVC() = default;

void KPActivateCardVC::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("兑换码"));
    createLeftButton();

    m_scanButton = new platform::Button(QRectF(0, 0, 44, 44));
    m_scanButton->setImage(KPUtility::imageWithName(QStringLiteral("btn_scaning_normal@2x")));
    m_scanButton->setImage(KPUtility::imageWithName(QStringLiteral("btn_scaning_tap@2x")),
                           platform::ControlStateHighlighted);
    m_scanButton->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { m_controller->actionCodeReader(); }, this);
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(m_scanButton, this));

    const double width = view()->bounds().width();
    m_textField = new KPTextField(QRectF(0, 95, width, 44));
    m_textField->setPaddingLeft(15);
    m_textField->setPaddingRight(15);
    m_textField->setBackgroundColor(QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    m_textField->setPlaceholder(QStringLiteral("请输入兑换码"));
    m_textField->setPlaceholderTextColor(QColor::fromRgbF(0.39f, 0.39f, 0.39f));
    m_textField->setTextColor(QColor::fromRgbF(0.39f, 0.39f, 0.39f));
    m_textField->setFont(platform::Font::systemFont(15));
    m_textField->setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    // From here on the controller answers the field's return and clear events, so the return key
    // redeems without a tap on the button.
    m_textField->setADelegate(m_controller);
    view()->addSubview(m_textField);

    // Placed from the field's frame: 95 + 44 puts the field's bottom at 139, so the button starts
    // at 179 and follows if the field is moved.
    m_activateBtn = new platform::Button(QRectF(18, m_textField->frame().bottom() + 40, 284, 43));
    m_activateBtn->setTitle(QStringLiteral("立即兑换"));
    m_activateBtn->setTitleColor(Qt::black);
    // Seen while setRedeeming(true) keeps the button disabled.
    m_activateBtn->setTitleColor(QColor(90, 90, 90), platform::ControlStateDisabled);
    m_activateBtn->setTitleFont(platform::Font::systemFont(15));
    const platform::EdgeInsets caps(10, 5, 10, 5);
    m_activateBtn->setBackgroundImage(platform::ResizableImage{
        KPUtility::imageWithName(QStringLiteral("com_btn_normal@2x")), caps, platform::ImageResizingMode::Stretch});
    m_activateBtn->setBackgroundImage(platform::ResizableImage{KPUtility::imageWithName(QStringLiteral("com_btn_tap@2x")),
                                                               caps, platform::ImageResizingMode::Stretch},
                                      platform::ControlStateHighlighted);
    m_activateBtn->addTarget(
        platform::ControlEventTouchUpInside, [this](platform::Control*) { m_controller->activateBtnAction(); }, this);
    view()->addSubview(m_activateBtn);

    // Comes last because the reply adds its link to this view, or shows a tip on this page.
    m_controller->requestContactInfo();
}

void KPActivateCardVC::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    // Paired with endLogPageView in viewWillDisappear; both must use the same kPageName for the
    // view to be closed under the name it was opened with.
    platform::Analytics::shared().beginLogPageView(QLatin1String(kPageName));
}

void KPActivateCardVC::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QLatin1String(kPageName));
}

void KPActivateCardVC::refreshView()
{
    const auto& contact = m_controller->contactInfoModel();
    // A second contact reply must not stack another link. m_contactBtn is a QPointer, so it reads
    // null again if the link is destroyed, and a later call can then rebuild it.
    if (!contact || m_contactBtn)
        return;
    KPUnderlinedButton* link = KPStorePage::makeHotlineLink(*contact, view()->bounds().height() - 32);
    // Registered for touch-down, so the dial starts on the press, while the scan and redeem
    // buttons wait for the release.
    link->addTarget(
        platform::ControlEventTouchDown, [this](platform::Control*) { m_controller->contactBtnAction(); }, this);
    view()->addSubview(link);
    m_contactBtn = link;
}

#include "moc_KPActivateCardVC.cpp"
