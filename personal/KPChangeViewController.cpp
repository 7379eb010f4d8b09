/*
 * Edits one text value and writes it to the shared user record once the service has accepted it.
 * The starting text stays in m_changeValue, so saving can tell an untouched field from an edited
 * one before any rule is checked. The client and data source are built on the first save that gets
 * as far as a request. Tips and the loading view go on the keyboard's window when there is one,
 * outside this screen's own views, so the destructor has to clear that window as well as cancel
 * the request.
 */
#include "personal/KPChangeViewController.h"

#include "service/KPAFDataSource.h"
#include "service/KPUser.h"
#include "service/KPUserDataSource.h"
#include "service/KPUtility.h"
#include "ui/KPHubView.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationController.h"
#include "platform/ui/controllers/NavigationItem.h"
#include "platform/ui/text/Font.h"
#include "platform/ui/text/TextField.h"
#include "platform/ui/views/Button.h"

#include <QPointer>
#include <QRegularExpression>

KPChangeViewController::KPChangeViewController(const QString& title, const QString& value, QObject* parent)
    : KPViewController(parent), m_changeValue(value)
{
    setTitle(title);
}

KPChangeViewController::~KPChangeViewController()
{
    // The request is stopped while the source still exists. Members are then destroyed in reverse
    // order of declaration, so the source goes before the client whose raw pointer it was given.
    if (m_userDataSource)
        m_userDataSource->cancelAllOperations();
    // Closing during a request would otherwise leave the loading view on the keyboard's window,
    // which does not go with this screen.
    if (auto* keyboard = qobject_cast<platform::View*>(KPUtility::systemKeyboardWindow()))
        KPHubView::hideLoadingView(keyboard, false);
}

bool KPChangeViewController::isValidNickname(const QString& text)
{
    // Compiled once, on first use. Anchoring makes the whole text match: "ab12" passes, "a" is too
    // short, and "ab_1" fails on the underscore although parts of it fit.
    static const QRegularExpression rule(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-zA-Z0-9\\x{4E00}-\\x{9FA5}]{2,12}")));
    return rule.match(text).hasMatch();
}

KPUserDataSource* KPChangeViewController::userDataSource()
{
    // m_client has to be filled first, since the source is built on its raw pointer; later calls
    // return the same pair.
    if (!m_userDataSource) {
        m_client = KPAFDataSource::manager();
        m_userDataSource = std::make_unique<KPUserDataSource>(m_client.get());
    }
    return m_userDataSource.get();
}

platform::Button* KPChangeViewController::createNavigationItem(const QString& title, std::function<void()> action)
{
    auto* button = new platform::Button(QRectF(0, 0, 50, 30));
    button->setTitle(title);
    button->setTitleFont(platform::Font::systemFont(14));
    button->setShowsTouchWhenHighlighted(true);
    // The action is moved into the handler because the parameter itself ends with this call, long
    // before a tap.
    button->addTarget(
        platform::ControlEventTouchUpInside, [action = std::move(action)](platform::Control*) { action(); }, this);
    return button;
}

void KPChangeViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    navigationItem()->setLeftBarButtonItem(
        new platform::BarButtonItem(createNavigationItem(QStringLiteral("取消"), [this] { leftButtonClicked(); }), this));
    navigationItem()->setRightBarButtonItem(new platform::BarButtonItem(
        createNavigationItem(QStringLiteral("保存"), [this] { rightButtonClicked(); }), this));

    // Under a translucent bar the view starts at the top of the screen, so 84 is the 64 of status
    // and navigation bar plus the same gap of 20 used below an opaque one.
    const bool translucent = navigationController() && navigationController()->navigationBar()->isTranslucent();
    m_textField = new platform::TextField(QRectF(0, translucent ? 84 : 20, view()->bounds().width(), 45));
    m_textField->setText(m_changeValue);
    m_textField->setTextAlignment(platform::TextAlignment::Left);
    m_textField->setClearsOnBeginEditing(false);
    m_textField->setClearButtonMode(platform::TextField::ViewMode::WhileEditing);
    m_textField->setBackgroundColor(QColor::fromRgbF(0.13f, 0.13f, 0.13f));
    m_textField->setTextColor(QColor::fromRgbF(0.39f, 0.39f, 0.39f));
    m_textField->setFont(platform::Font::systemFont(15));
    // An empty view 10 wide serves as the text's left margin; the Always mode keeps it while
    // editing too.
    auto* inset = new platform::View(QRectF(0, 0, 10, 45));
    inset->setBackgroundColor(QColor());
    m_textField->setLeftView(inset);
    m_textField->setLeftViewMode(platform::TextField::ViewMode::Always);
    view()->addSubview(m_textField);
}

void KPChangeViewController::viewDidAppear(bool animated)
{
    KPViewController::viewDidAppear(animated);
    if (m_textField)
        m_textField->becomeFirstResponder();
}

void KPChangeViewController::didReceiveMemoryWarning()
{
    // Only a screen that is off its window gives up the field. deleteLater() frees it later, so
    // the pointer is cleared at once; viewDidAppear() and rightButtonClicked() test it for null.
    if (isViewLoaded() && !view()->window() && m_textField) {
        m_textField->removeFromSuperview();
        m_textField->deleteLater();
        m_textField = nullptr;
    }
    KPViewController::didReceiveMemoryWarning();
}

platform::View* KPChangeViewController::hudView()
{
    if (auto* keyboard = qobject_cast<platform::View*>(KPUtility::systemKeyboardWindow()))
        return keyboard;
    // Without a keyboard window the answer still has to be seen.
    return view();
}

void KPChangeViewController::showTip(const QString& text)
{
    KPHubView::showTipToView(hudView(), text);
}

void KPChangeViewController::leftButtonClicked()
{
    if (navigationController())
        navigationController()->popViewController(true);
}

void KPChangeViewController::rightButtonClicked()
{
    const QString text = m_textField ? m_textField->text() : QString();
    // This test comes before the others, so a starting value that is empty or breaks the nickname
    // rule still closes without a message when left as it was.
    if (text == m_changeValue) {
        leftButtonClicked();
        return;
    }
    if (text.isEmpty()) {
        showTip(QStringLiteral("请输入昵称"));
        return;
    }
    if (!isValidNickname(text)) {
        showTip(QStringLiteral("2~12个中英文或数字字符"));
        return;
    }
    KPHubView::showLoadingToView(hudView(), QStringLiteral("正在修改..."));
    // The screen can be closed before the reply arrives, so the callback holds it weakly and does
    // nothing once it is gone.
    QPointer<KPChangeViewController> self(this);
    userDataSource()->changeUserInfo({{QStringLiteral("nick"), text}},
                                     [self, text](bool success, const KPCallBackResult& result) {
                                         if (!self)
                                             return;
                                         if (!success) {
                                             self->showTip(KPCallBackMessage(result));
                                             return;
                                         }
                                         // The record takes the captured text that was sent, not
                                         // what the field holds by now, so typing during the
                                         // request cannot put an unaccepted name into it.
                                         KPUser& user = KPUser::shareInstance();
                                         user.userInfo()->nickname = text;
                                         user.saveUserInfo();
                                         KPHubView::hideLoadingView(self->hudView(), true);
                                         self->leftButtonClicked();
                                     });
}

#include "moc_KPChangeViewController.cpp"
