/*
 * Answers requests to outside apps from a script instead of a real app. A request enters through
 * receive(), where the caller's function turns the service's current script into a URL; that URL
 * waits in a queue while answers are held, or else goes to the main loop. Both ways end in
 * handBack(), which offers the URL to the handler set in URLHandBack and records whether it was
 * taken. The handler is kept in the service container apart from the OutsideApp object, and must
 * be set before an answer arrives for it to be taken.
 */
#include "platform/social/OutsideApp.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrlQuery>

namespace platform::social {

namespace {

struct OutsideHandBackState {
    URLHandBack::Handler handler;
};

OutsideHandBackState& handBackState()
{
    return Services::get<OutsideHandBackState>();
}

int index(OutsideService service)
{
    // The enum values 0 to 2 are the positions in m_installed and m_scripts, so a further service
    // needs both arrays enlarged.
    return int(service);
}

}  // namespace

OutsideApp::OutsideApp()
{
    // Case and empty parts don't matter: "WeChat, QQ" yields "wechat" and "qq". Unknown names are
    // ignored.
    const QStringList names = qEnvironmentVariable("KP_OUTSIDE_APPS")
                                  .toLower()
                                  .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    m_installed[index(OutsideService::WeChat)] = names.contains(QLatin1String("wechat"));
    m_installed[index(OutsideService::QQ)] = names.contains(QLatin1String("qq"));
    m_installed[index(OutsideService::Weibo)] = names.contains(QLatin1String("weibo"));
}

OutsideApp::~OutsideApp() = default;

OutsideApp& OutsideApp::shared()
{
    return Services::get<OutsideApp>();
}

bool OutsideApp::isInstalled(OutsideService service) const
{
    return m_installed[index(service)];
}

void OutsideApp::setInstalled(OutsideService service, bool installed)
{
    m_installed[index(service)] = installed;
}

Script OutsideApp::script(OutsideService service) const
{
    return m_scripts[index(service)];
}

void OutsideApp::setScript(OutsideService service, const Script& script)
{
    m_scripts[index(service)] = script;
}

void OutsideApp::receive(const OutsideRequest& request, const std::function<QUrl(const Script&)>& answer)
{
    m_requests.append(request);
    // The script is applied now, so a later setScript() does not change an answer already queued.
    const QUrl url = answer ? answer(m_scripts[index(request.service)]) : QUrl();
    if (url.isEmpty())
        return;
    if (m_hold) {
        m_held.append(url);
        return;
    }
    Dispatch::mainAsync(this, [this, url] { handBack(url); });
}

int OutsideApp::deliverHeld()
{
    // The queue is emptied before any handler runs, so a request made by a handler joins a fresh
    // queue and not the list being walked.
    const QList<QUrl> held = std::exchange(m_held, {});
    for (const QUrl& url : held)
        handBack(url);
    return int(held.size());
}

void OutsideApp::handBack(const QUrl& url)
{
    const bool taken = URLHandBack::open(url);
    m_handedBack.append(HandBack{url, taken});
}

void URLHandBack::setHandler(Handler handler)
{
    handBackState().handler = std::move(handler);
}

bool URLHandBack::hasHandler()
{
    return bool(handBackState().handler);
}

bool URLHandBack::open(const QUrl& url)
{
    // Copied: the handler may replace itself while it runs.
    const Handler handler = handBackState().handler;
    return handler ? handler(url) : false;
}

QVariantMap handBackItems(const QUrl& url)
{
    QVariantMap items;
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        // Items come in URL order, so "a=1&a=2" gives "1".
        if (!items.contains(key))
            items.insert(key, value);
    }
    return items;
}

}  // namespace platform::social

#include "moc_OutsideApp.cpp"
