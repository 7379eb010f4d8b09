#pragma once
// Notifications named by a text, delivered synchronously on the posting thread to
// every observer whose context is alive.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <vector>

namespace platform {

class NotificationCenter final {
public:
    using Handler = std::function<void(const QVariantMap& userInfo, QObject* sender)>;
    using Token = quint64;

    static NotificationCenter& defaultCenter();

    // The observation ends with context or through removeObserver().
    Token addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(Token token);
    void removeObserver(QObject* context);
    void post(const QString& name, QObject* sender = nullptr, const QVariantMap& userInfo = {});

private:
    struct Entry {
        Token token;
        QString name;
        QPointer<QObject> context;
        bool hadContext;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    Token m_next = 1;
};

}  // namespace platform
