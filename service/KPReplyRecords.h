#pragma once
// The records of one GET reply, read once: the worker that decides whether the reply
// is stored reads them (its admission), and the request's block on the main thread
// takes them instead of reading the JSON again. A reply read back from the cache is
// never offered for storing: the block reads it when it takes it. One per request;
// copies share the records.

#include "service/KPAFDataSource.h"

#include <QJsonValue>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

template <class Records>
class KPReplyRecords final {
public:
    // The records of a reply, or nothing when they are not sound.
    using Reader = std::optional<Records> (*)(const QJsonValue& reply);
    // Whether sound records may replace the stored reply.
    using Storable = bool (*)(const Records& records);

    explicit KPReplyRecords(Reader reader, Storable storable = nullptr)
        : m_reader(reader), m_storable(storable), m_read(std::make_shared<Read>())
    {
    }

    // The admission the request is sent with; runs on a worker.
    [[nodiscard]] KPAFDataSource::Usable admission() const
    {
        return [reader = m_reader, storable = m_storable, read = m_read](const QJsonValue& reply) {
            read->records = reader(reply);
            const bool admitted = read->records && (!storable || storable(*read->records));
            read->done.store(true, std::memory_order_release);
            return admitted;
        };
    }

    // The records of the reply the block received. Main thread, once.
    [[nodiscard]] std::optional<Records> take(const QJsonValue& reply) const
    {
        if (!m_read->done.exchange(false, std::memory_order_acquire))
            return m_reader(reply);
        return std::exchange(m_read->records, std::nullopt);
    }

private:
    struct Read {
        std::atomic<bool> done{false};
        std::optional<Records> records;
    };
    Reader m_reader;
    Storable m_storable;
    std::shared_ptr<Read> m_read;
};
