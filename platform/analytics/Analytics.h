#pragma once
// Usage analytics: a recording stand-in. Page views and events are kept in memory,
// in the order they were reported, for tests to read; nothing leaves the machine.
// One instance per process (a service); main thread.

#include <QList>
#include <QString>
#include <QVariantMap>

namespace platform {

class Analytics final {
public:
    enum class Kind { Start, PageBegin, PageEnd, Event };
    struct Record {
        Kind kind;
        QString name;            // the application key, page name or event id
        QVariantMap attributes;  // an event's attributes; "version", "reportPolicy" and "channelId" for a start
    };

    static Analytics& shared();

    // The report policy is kept as given: nothing here sends reports, so no value
    // changes what is recorded.
    void startWithAppkey(const QString& appKey, const QString& version, int reportPolicy, const QString& channelId);
    void beginLogPageView(const QString& page);
    void endLogPageView(const QString& page);
    void event(const QString& eventId, const QVariantMap& attributes = {});

    [[nodiscard]] const QList<Record>& records() const { return m_records; }
    // The names of the records of one kind, oldest first.
    [[nodiscard]] QStringList names(Kind kind) const;
    void clear() { m_records.clear(); }

private:
    QList<Record> m_records;
};

}  // namespace platform
