/*
 * Keeps the token and the attempt bookkeeping that a sign-on manager builds on, with defaults for
 * a manager that has no outside app. Each report clears the pending flag and then calls the
 * delegate, if there is one.
 */
#include "account/KPBaseManager.h"

#include "account/KPShareItem.h"

#include "service/KPUtility.h"

KPBaseManager::KPBaseManager(KPBaseManagerDelegate* delegate, QObject* parent)
    : QObject(parent)
    , m_delegate(delegate)
{
}

KPBaseManager::~KPBaseManager() = default;

bool KPBaseManager::isLogin() const
{
    return !KPUtility::isEmptyString(m_oauth.token) && !KPUtility::isEmptyString(m_oauth.openId);
}

quint64 KPBaseManager::checkClientState() const
{
    // An installed app wins over a held token: the token is looked at only when isReady() is
    // false.
    if (isReady())
        return kStateTakenOver;
    return isLogin() ? kStateTokenHeld : kStateNotInstalled;
}

bool KPBaseManager::isReady() const
{
    return false;
}

quint64 KPBaseManager::SSOLogin()
{
    return kStateTakenOver;
}

bool KPBaseManager::shareMediaItem(const KPShareItem&)
{
    return false;
}

void KPBaseManager::requestAccessTokenWithAuthorizeCode(const QString&)
{
}

void KPBaseManager::cancelAttempt()
{
    // Moving the number on matters as well as clearing the flag: if attempt 3 is cancelled, the
    // count becomes 4, and isCurrent(3) stays false even when a later attempt is pending.
    ++m_attempt;
    m_pending = false;
}

void KPBaseManager::reportReady()
{
    // Cleared before the delegate runs, so an attempt the delegate starts from inside the report
    // keeps its own pending flag.
    m_pending = false;
    if (m_delegate)
        m_delegate->didAppReceiveWithResponse(this, std::nullopt);
}

void KPBaseManager::reportFailure(const QString& message)
{
    m_pending = false;
    if (m_delegate)
        m_delegate->didAppReceiveWithResponse(this, message);
}

void KPBaseManager::reportHttpResponse()
{
    m_pending = false;
    if (m_delegate)
        m_delegate->didHttpResponse(this);
}

void KPBaseManager::reportHttpFailure(const platform::Error& error)
{
    m_pending = false;
    if (m_delegate)
        m_delegate->didHttpFailWithError(this, error);
}

#include "moc_KPBaseManager.cpp"
