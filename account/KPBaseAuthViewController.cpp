/*
 * Builds the scroll view that a log-in or registration form sits in, and ties the listening for
 * typed text to the time the screen is visible. Loading creates the scroll view, so a subclass
 * runs this viewDidLoad before it adds its form. Each appearance then starts the scroll view's
 * following and the text observation, and each disappearance ends both.
 */
#include "account/KPBaseAuthViewController.h"

#include "account/KPAuthControl.h"
#include "account/KPKeyboardAvoidingScrollView.h"

#include "ui/KPSystemVersion.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/text/TextField.h"

KPBaseAuthViewController::KPBaseAuthViewController(QObject* parent)
    : KPViewController(parent)
{
}

KPBaseAuthViewController::~KPBaseAuthViewController()
{
    // A screen destroyed while still visible still holds its observation. It is removed before
    // m_control is destroyed, because the callback keeps a raw pointer to that control.
    if (m_textObservation)
        platform::NotificationCenter::defaultCenter().removeObserver(m_textObservation);
}

KPAuthControl* KPBaseAuthViewController::control()
{
    if (!m_control)
        m_control = std::make_unique<KPAuthControl>(this);
    return m_control.get();
}

void KPBaseAuthViewController::viewDidLoad()
{
    KPViewController::viewDidLoad();
    createLeftButton();
    m_scrollView = new KPKeyboardAvoidingScrollView(view()->bounds());
    // From 7.0 the translucent bar lies over the view: the forms start below it.
    if (KPSystemVersion::compareWith(QStringLiteral("7.0")) >= 0) {
        // Inset and offset go together: the inset reserves 64 points above the content, and the
        // offset of -64 makes the content start below them at once.
        m_scrollView->setContentInset(platform::EdgeInsets{64, 0, 0, 0});
        m_scrollView->setContentOffset(QPointF(0, -64));
    }
    view()->addSubview(m_scrollView);
}

void KPBaseAuthViewController::viewWillAppear(bool animated)
{
    KPViewController::viewWillAppear(animated);
    m_scrollView->setupObserving();
    // An id of 0 means no observation, so a repeated appearance cannot register twice and report
    // each change twice.
    if (!m_textObservation) {
        KPAuthControl* handler = control();
        m_textObservation = platform::NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(platform::kTextFieldTextDidChangeNotification), handler,
            [handler](const QVariantMap&, QObject* sender) { handler->editChanged(sender); });
    }
}

void KPBaseAuthViewController::viewWillDisappear(bool animated)
{
    KPViewController::viewWillDisappear(animated);
    m_scrollView->removeObserving();
    if (m_textObservation) {
        platform::NotificationCenter::defaultCenter().removeObserver(m_textObservation);
        m_textObservation = 0;
    }
    if (view()->window())
        view()->window()->endEditing(true);
}

#include "moc_KPBaseAuthViewController.cpp"
