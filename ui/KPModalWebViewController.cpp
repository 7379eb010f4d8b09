#include "ui/KPModalWebViewController.h"

#include "platform/ui/controllers/BarButtonItem.h"
#include "platform/ui/controllers/NavigationBar.h"
#include "platform/ui/controllers/NavigationItem.h"

KPModalWebViewController::KPModalWebViewController(const QString& address, QObject* parent)
    : KPModalWebViewController(QUrl(address, QUrl::StrictMode), parent)
{
}

KPModalWebViewController::KPModalWebViewController(const QUrl& url, QObject* parent)
    : KPNavigationController(new KPWebViewController(url), parent)
{
    m_webViewController = static_cast<KPWebViewController*>(rootViewController());
    m_webViewController->setDelegate(this);
    KPWebViewController* browser = m_webViewController;
    auto* done = new platform::BarButtonItem(
        platform::BarButtonItem::SystemItem::Done,
        [browser = QPointer<KPWebViewController>(browser)](platform::BarButtonItem* item) {
            if (browser)
                browser->doneButtonClicked(item);
        },
        browser);
    if (KPWebViewController::isTablet())
        browser->navigationItem()->setLeftBarButtonItem(done);
    else
        browser->navigationItem()->setRightBarButtonItem(done);
    // The page names the browser once it has loaded; the stack takes that name too.
    // The copy only ever runs from the browser to the stack.
    connect(browser, &platform::ViewController::titleChanged, this, [this](const QString& title) { setTitle(title); });
}

KPModalWebViewController::~KPModalWebViewController()
{
    // The browser may outlive the stack for a moment (it is released with it).
    if (m_webViewController && m_webViewController->delegate() == this)
        m_webViewController->setDelegate(nullptr);
}

void KPModalWebViewController::viewWillAppear(bool)
{
    KPNavigationController::viewWillAppear(false);
    if (m_webViewController)
        setTitle(m_webViewController->title());
    navigationBar()->setTintColor(m_barsTintColor);
}

#include "moc_KPModalWebViewController.cpp"
