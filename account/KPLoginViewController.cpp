/*
 * Stacks the outside sign-on row and the password form in the scroll view made by the base class,
 * and gives both the same control as delegate. The log-in type and scanned address are only stored
 * here for others to read. Appearance and disappearance bracket a page view in the analytics under
 * one page name.
 */
#include "account/KPLoginViewController.h"

#include "account/KPAuthControl.h"
#include "account/KPAuthView.h"
#include "account/KPKeyboardAvoidingScrollView.h"
#include "account/KPSSOLoginView.h"

#include "platform/analytics/Analytics.h"

KPLoginViewController::KPLoginViewController(int type, const QString& qrCodeLoginURL, QObject* parent)
    : KPBaseAuthViewController(parent)
    , m_type(type)
    , m_qRCodeLoginURL(qrCodeLoginURL)
{
}

void KPLoginViewController::viewDidLoad()
{
    // Must come first: scrollView() is null until the base has loaded.
    KPBaseAuthViewController::viewDidLoad();
    setTitle(QStringLiteral("登录"));
    const double width = view()->bounds().width();
    m_SSOLoginView = new KPSSOLoginView(QRectF(0, 0, width, 149));
    m_SSOLoginView->setDelegate(control());
    scrollView()->addSubview(m_SSOLoginView);
    // The form starts 29 points under the row, at 0 + 149 + 29 = 178. Its height is given as 0,
    // and the layoutIfNeeded() below lays it out without waiting for the next pass.
    auto* form = new KPLoginAuthView(QRectF(0, m_SSOLoginView->frame().bottom() + 29, width, 0));
    form->setAuthDelegate(control());
    setAuthView(form);
    scrollView()->addSubview(form);
    form->layoutIfNeeded();
}

void KPLoginViewController::viewWillAppear(bool animated)
{
    KPBaseAuthViewController::viewWillAppear(animated);
    platform::Analytics::shared().beginLogPageView(QString::fromLatin1(kPageName));
}

void KPLoginViewController::viewWillDisappear(bool animated)
{
    KPBaseAuthViewController::viewWillDisappear(animated);
    platform::Analytics::shared().endLogPageView(QString::fromLatin1(kPageName));
}

#include "moc_KPLoginViewController.cpp"
