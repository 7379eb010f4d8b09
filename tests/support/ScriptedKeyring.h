/*
 * Keeps items in a map keyed by service and account, and answers read, write and remove from it
 * under one mutex. The switches a test sets are read under that same mutex, so a change applies
 * from the next call on. value() and calls() let the test look at the outcome without going
 * through the engine's interface.
 */
#pragma once
// A desktop keyring in memory for tests in this process, handed to the keychain with
// platform::exchangeKeyringEngineForTesting(): it refuses, fails writes after a count
// or changes what it reads back when told to, and counts the calls it was asked.

#include "platform/security/KeyringEngine.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QString>

#include <mutex>
#include <optional>

namespace testsupport {

class ScriptedKeyring final : public platform::KeyringEngine {
public:
    Answer read(const QString& service, const QString& account, int) const override
    {
        std::lock_guard lock(m_mutex);
        // Counted before the refusal check, so refused calls show in calls() too.
        ++m_calls;
        if (m_refuse)
            return {};
        const auto found = m_items.constFind({service, account});
        if (found == m_items.constEnd())
            return {Status::NotFound, {}, {}};
        // Only the returned copy changes: a stored "abc" reads as "abc!" while value() still gives
        // "abc".
        return {Status::Done, m_changeReads ? *found + "!" : *found, {}};
    }
    Answer write(const QString& service, const QString& account, const QByteArray& data, int) const override
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        if (m_refuse || (m_writesLeft >= 0 && m_writesLeft-- == 0))
            return {Status::Failed, {}, QStringLiteral("refused")};
        m_items.insert({service, account}, data);
        return {Status::Done, {}, {}};
    }
    Answer remove(const QString& service, const QString& account, int) const override
    {
        std::lock_guard lock(m_mutex);
        ++m_calls;
        if (m_refuse)
            return {};
        // Removing an absent item also answers Done, unlike read(), which reports NotFound.
        m_items.remove({service, account});
        return {Status::Done, {}, {}};
    }

    void refuse(bool refuse)
    {
        std::lock_guard lock(m_mutex);
        m_refuse = refuse;
    }
    // Writes after this many fail (-1: none).
    void refuseWritesAfter(int count)
    {
        std::lock_guard lock(m_mutex);
        m_writesLeft = count;
    }
    void changeReads(bool change)
    {
        std::lock_guard lock(m_mutex);
        m_changeReads = change;
    }
    // Ignores refuse() and changeReads() and leaves the call count alone, so checking the stored
    // bytes doesn't disturb what a test measures.
    [[nodiscard]] std::optional<QByteArray> value(const QString& service, const QString& account) const
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_items.constFind({service, account});
        return found == m_items.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
    }
    [[nodiscard]] int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    mutable std::mutex m_mutex;
    // Mutable because the interface's write and remove are const yet must change the items.
    mutable QMap<QPair<QString, QString>, QByteArray> m_items;
    mutable int m_calls = 0;
    mutable int m_writesLeft = -1;
    bool m_refuse = false;
    bool m_changeReads = false;
};

}  // namespace testsupport
