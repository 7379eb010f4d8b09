/*
 * Asks the user to confirm a scanned log-in or payment and sends the answer. The screen builds the
 * view and forwards the button taps to its controller, which picks the request by the screen's
 * type. A log-in shows the service's message and then returns to the profile screen; a payment
 * opens the payment page or shows why it did not. Replies may come after the screen has gone, so
 * the callbacks hold the controller weakly and check it first. One flag, shared by both paths,
 * blocks a second confirmation while a request is out.
 */
#include "account/qr/KPQRConfirmViewController.h"

#include "service/KPAFDataSource.h"
#include "service/KPError.h"
#include "service/KPJson.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "ui/KPWebViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/views/Button.h"
#include "platform/ui/views/ImageView.h"
#include "platform/ui/views/Label.h"

#include <QJsonObject>

namespace {

// The insets keep the image's edges at their own size and stretch the middle, so one small picture
// can fill a 300 x 43 button without distorted corners.
platform::ResizableImage stretchable(const QString& name)
{
    return platform::ResizableImage{KPUtility::imageWithName(name), platform::EdgeInsets{10, 5, 10, 5},
                                    platform::ImageResizingMode::Stretch};
}

}  // namespace

KPQRConfirmController::KPQRConfirmController(KPQRConfirmViewController* screen, QString loginURL, QString purchaseURL)
    : m_screen(screen)
    , m_longinURL(std::move(loginURL))
    , m_purchaseURL(std::move(purchaseURL))
{
}

KPQRConfirmController::~KPQRConfirmController() = default;

// Made at the first log-in confirmation and kept for later ones; the payment path uses the
// screen's data source directly and does not need it.
KPUserDataSource* KPQRConfirmController::userDataSource()
{
    if (!m_userDataSource)
        m_userDataSource = std::make_unique<KPUserDataSource>(m_screen ? m_screen->dataSource() : nullptr);
    return m_userDataSource.get();
}

void KPQRConfirmController::confirmBtnAction()
{
    // Drops further taps until the reply has cleared m_sending, so one confirmation is not sent
    // twice at the same time.
    if (!m_screen || m_sending)
        return;
    if (m_screen->type() == 0) {
        sendLoginConfirmInfoWithURL(m_longinURL);
        return;
    }
    // Types other than 0 and 1 send nothing, and the flag stays clear.
    if (m_screen->type() != 1)
        return;
    m_sending = true;
    // The screen owns this controller, so leaving the screen may destroy it before the reply; the
    // QPointer then reads null and the callbacks return at once.
    QPointer<KPQRConfirmController> self(this);
    m_screen->dataSource()->GET(
        m_longinURL, {}, platform::CachePolicy(1),
        [self](platform::RequestOperation*, const QJsonValue& reply) {
            if (!self || !self->m_screen)
                return;
            // Cleared before the status is looked at, so the user can confirm again after a
            // refusal. The failure callback clears it too.
            self->m_sending = false;
            const QJsonObject data = KPJson::object(reply.toObject(), QLatin1StringView("data"));
            const QString message = KPJson::text(data, QLatin1StringView("message"));
            // Status 2 and 3 open the payment page. With status 1, for example, the message is
            // shown, or the fixed text if the message is empty.
            switch (KPJson::integer(data, QLatin1StringView("status"))) {
            case 2:
            case 3:
                if (self->m_screen->navigationController())
                    self->m_screen->navigationController()->pushViewController(
                        new KPWebViewController(QUrl(self->m_purchaseURL)), true);
                return;
            default:
                // Refused or undecided: the service's word, whatever it is.
                self->m_screen->showTipMessage(message.isEmpty() ? QStringLiteral("支付未确认，请稍后重试") : message);
                return;
            }
        },
        [self](platform::RequestOperation*, const platform::Error& error) {
            if (!self || !self->m_screen)
                return;
            self->m_sending = false;
            self->m_screen->showTipMessage(KPError::errorWithError(error).localizedDescription());
        });
}

// Does not look at m_sending itself: the check against a second request is in confirmBtnAction(),
// and a direct caller has to make its own.
void KPQRConfirmController::sendLoginConfirmInfoWithURL(const QString& url)
{
    if (!m_screen)
        return;
    m_sending = true;
    m_screen->showLoadingView(QString());
    QPointer<KPQRConfirmController> self(this);
    // The callback ignores its first argument: the message is shown and the return scheduled
    // whatever the outcome.
    userDataSource()->sendQRLoginConfirmRequstWithQRUrl(url, [self](bool, const KPCallBackResult& result) {
        if (!self)
            return;
        self->m_sending = false;
        if (self->m_screen) {
            self->m_screen->hideLoadingView();
            self->m_screen->showTipMessage(KPCallBackMessage(result));
        }
        // The delay leaves the message readable before the screen goes. The user may leave by hand
        // meanwhile, hence the second check of self.
        platform::Dispatch::after(kReturnDelay, self, [self] {
            if (self)
                self->popToProfileViewController();
        });
    });
}

// Goes back one screen. A request already sent is not called off; its callbacks cope with the
// controller being gone.
void KPQRConfirmController::cancelBtnAction()
{
    if (m_screen && m_screen->navigationController())
        m_screen->navigationController()->popViewController(true);
}

// Searches the stack from the bottom and pops everything above the first match. The class is found
// by its name as text, so renaming it must be followed here. Without a match the stack stays as it
// is.
void KPQRConfirmController::popToProfileViewController()
{
    if (!m_screen || !m_screen->navigationController())
        return;
    platform::NavigationController* navigation = m_screen->navigationController();
    for (platform::ViewController* screen : navigation->viewControllers()) {
        if (screen->className() == QLatin1String("KPProfileViewController")) {
            navigation->popToViewController(screen, true);
            return;
        }
    }
}

// The controller is built before m_type is set, so its constructor may store the screen but must
// not ask for type().
KPQRConfirmViewController::KPQRConfirmViewController(const QString& url, const QString& pURL, int type,
                                                     QObject* parent)
    : KPViewController(parent)
    , m_confirmController(std::make_unique<KPQRConfirmController>(this, url, pURL))
    , m_type(type)
{
}

// The button handlers hold the controller as a raw pointer. This body runs before the members are
// destroyed, so the buttons go first.
KPQRConfirmViewController::~KPQRConfirmViewController()
{
    // A view taken out of its superview belongs to nobody: free it with the screen.
    delete m_parentView.data();
}

void KPQRConfirmViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    setTitle(QStringLiteral("登录大屏版"));
    platform::View* root = view();
    root->setBackgroundColor(QColor(17, 17, 17));
    // The layout is measured from the bottom edge. At a height of 480 the picture spans y 110 to
    // 201, the caption 229 to 259, the confirm button 325 to 368 and the cancel button 380 to 423.
    const double height = root->bounds().height();
    // Picture, caption and both buttons sit in this one view, so showConfirmView() can hide them
    // together.
    m_parentView = new platform::View(root->bounds(), root);
    createLeftButton();

    auto* picture = new platform::ImageView(QRectF(100, height - 370, 120, 91));
    picture->setImage(KPUtility::imageWithName(QStringLiteral("confrim_login@2x")));
    picture->setContentMode(platform::ContentMode::ScaleAspectFill);
    m_parentView->addSubview(picture);
    auto* caption = new platform::Label(QRectF(100, picture->frame().bottom() + 28, 120, 30), m_parentView);
    caption->setFont(platform::Font::systemFont(16));
    caption->setTextColor(QColor(100, 100, 100));
    caption->setTextAlignment(platform::TextAlignment::Center);
    caption->setBackgroundColor(QColor());
    caption->setText(QStringLiteral("确认登录大屏版"));

    m_loginBtn = new platform::Button(QRectF(10, height - 155, 300, 43));
    m_loginBtn->setTitle(QStringLiteral("确认登录"));
    m_loginBtn->setTitleColor(Qt::black);
    m_loginBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_normal@2x")), platform::ControlStateNormal);
    m_loginBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_tap@2x")), platform::ControlStateHighlighted);
    m_loginBtn->setTitleFont(platform::Font::systemFont(18));
    KPQRConfirmController* controller = m_confirmController.get();
    m_loginBtn->addTarget(platform::ControlEventTouchUpInside, [controller](platform::Control*) {
        controller->confirmBtnAction();
    }, this);
    m_parentView->addSubview(m_loginBtn);

    m_cancelBtn = new platform::Button(QRectF(10, height - 100, 300, 43));
    m_cancelBtn->setTitle(QStringLiteral("取消"));
    m_cancelBtn->setTitleColor(QColor(203, 203, 203), platform::ControlStateNormal);
    m_cancelBtn->setTitleColor(QColor(86, 86, 86), platform::ControlStateHighlighted);
    m_cancelBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_cancel_normal@2x")), platform::ControlStateNormal);
    m_cancelBtn->setBackgroundImage(stretchable(QStringLiteral("com_btn_cancel_tap@2x")),
                                    platform::ControlStateHighlighted);
    m_cancelBtn->setTitleFont(platform::Font::systemFont(18));
    m_cancelBtn->addTarget(platform::ControlEventTouchUpInside, [controller](platform::Control*) {
        controller->cancelBtnAction();
    }, this);
    m_parentView->addSubview(m_cancelBtn);
}

// Lets the confirm button take touches again after showFaildView(); nothing else on the screen
// changes.
void KPQRConfirmViewController::showSuccessfulView()
{
    if (m_loginBtn)
        m_loginBtn->setUserInteractionEnabled(true);
}

// Blocks touches on the confirm button, while cancel keeps working.
void KPQRConfirmViewController::showFaildView()
{
    if (m_loginBtn)
        m_loginBtn->setUserInteractionEnabled(false);
}

// Without effect before viewDidLoad(), since the view does not exist yet and the wish is not
// remembered.
void KPQRConfirmViewController::showConfirmView(bool show)
{
    if (m_parentView)
        m_parentView->setHidden(!show);
}

#include "moc_KPQRConfirmViewController.cpp"
