/*
 * Builds the two registration screens: each puts one form, as large as the scroll view, into that
 * view and points it at the control. On the second screen a repeating timer calls tick(), which
 * just asks the control to take a step. resetTimerStart() is the way to restart that countdown or
 * to park the timer.
 */
#include "account/KPRegistViewController.h"

#include "account/KPAuthControl.h"
#include "account/KPAuthView.h"
#include "account/KPKeyboardAvoidingScrollView.h"

#include "platform/foundation/Clock.h"

KPRegistAuthViewController::KPRegistAuthViewController(QObject* parent)
    : KPBaseAuthViewController(parent)
{
}

void KPRegistAuthViewController::viewDidLoad()
{
    KPBaseAuthViewController::viewDidLoad();
    setTitle(QStringLiteral("手机注册"));
    auto* form = new KPSendCodeAuthView(QRectF(QPointF(0, 0), scrollView()->bounds().size()));
    form->setAuthDelegate(control());
    setAuthView(form);
    scrollView()->addSubview(form);
}

KPRegistViewController::KPRegistViewController(const QString& phoneNumber, QObject* parent)
    : KPBaseAuthViewController(parent)
    , m_phoneNumber(phoneNumber)
{
}

KPRegistViewController::~KPRegistViewController()
{
    // Null when the screen is destroyed without its view ever having loaded.
    if (m_reSendTimer)
        m_reSendTimer->stop();
}

void KPRegistViewController::viewDidLoad()
{
    KPBaseAuthViewController::viewDidLoad();
    setTitle(QStringLiteral("手机注册"));
    auto* form = new KPRegisterAuthView(QRectF(QPointF(0, 0), scrollView()->bounds().size()));
    form->setPhoneNumber(m_phoneNumber);
    form->setAuthDelegate(control());
    setAuthView(form);
    scrollView()->addSubview(form);
    // The timer belongs to the screen and ticks the control; it dies with the screen.
    m_reSendTimer = new platform::Timer(this);
    connect(m_reSendTimer, &platform::Timer::fired, this, [this] { tick(); });
    m_reSendTimer->start(1.0, true);
    // Takes the first step now instead of waiting out the first interval.
    tick();
}

void KPRegistViewController::viewDidDisappear(bool animated)
{
    KPBaseAuthViewController::viewDidDisappear(animated);
    // Leaving the stack ends the countdown; another screen on top only covers it.
    if (isMovingFromParentViewController() && m_reSendTimer)
        m_reSendTimer->stop();
}

void KPRegistViewController::tick()
{
    control()->loopAuthCode();
}

void KPRegistViewController::resetTimerStart(bool start)
{
    auto* form = dynamic_cast<KPRegisterAuthView*>(authView());
    // Before viewDidLoad() has run there is neither form nor timer, and the call does nothing.
    if (!form || !m_reSendTimer)
        return;
    if (start) {
        form->changeResendBtnState(false);
        m_reSendTimer->start(1.0, true);
        tick();
        return;
    }
    // The timer stops but is kept, so a later resetTimerStart(true) starts the same object again.
    if (form->checkCodeTime())
        m_reSendTimer->stop();
}

#include "moc_KPRegistViewController.cpp"
