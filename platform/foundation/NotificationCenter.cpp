/*
 * Keeps a list of observers in registration order and calls those whose name matches a post. Every
 * method works on that one list, and post() first drops entries whose context is gone, then calls
 * copies of the handlers. An observer added during a post waits for the next one.
 */
#include "platform/foundation/NotificationCenter.h"

#include "platform/foundation/Services.h"

#include <algorithm>

namespace platform {

NotificationCenter& NotificationCenter::defaultCenter()
{
    return Services::get<NotificationCenter>();
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    const Token token = m_next++;
    // QPointer reads null both for no context and for a destroyed one; hadContext tells them
    // apart, so an observer registered without a context is not purged as dead.
    m_entries.push_back(Entry{token, name, context, context != nullptr, std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::removeObserver(QObject* context)
{
    std::erase_if(m_entries, [context](const Entry& e) { return e.hadContext && e.context == context; });
}

void NotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    std::erase_if(m_entries, [](const Entry& e) { return e.hadContext && e.context.isNull(); });
    // Observers may add or remove observers while being called: call a snapshot.
    std::vector<std::pair<Token, Handler>> targets;
    for (const Entry& e : m_entries) {
        if (e.name == name)
            targets.emplace_back(e.token, e.handler);
    }
    for (auto& target : targets) {
        const Token token = target.first;
        // An earlier handler may have removed this observer or destroyed its context, so each
        // token is looked up again just before its call.
        const bool stillThere = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) {
            return e.token == token && (!e.hadContext || !e.context.isNull());
        });
        if (stillThere)
            target.second(userInfo, sender);
    }
}

}  // namespace platform
