#pragma once
// The views a list view (table, collection) let go of, kept by reuse key until its data
// source asks for one again. Holds the views, does not own them: the list view is their
// parent. Main thread only.

#include <QHash>
#include <QList>
#include <QString>

class QObject;

namespace platform {

class View;

// Frees a view a list view let go of once the event loop turns, unless by then it is
// someone's subview again or belongs to an object other than owner.
void releaseViewLater(View* view, QObject* owner);

template <class T>
class ReuseQueue {
public:
    static constexpr int kDefaultLimit = 32;
    static constexpr int kUnbounded = -1;
    // Views a list view keeps per key once a layout pass is over.
    static constexpr int kSparePerKey = 2;

    explicit ReuseQueue(int limitPerKey = kDefaultLimit) : m_limit(limitPerKey) {}

    // The view queued last under key, made ready for reuse; null when there is none.
    [[nodiscard]] T* take(const QString& key)
    {
        auto it = m_queues.find(key);
        if (it == m_queues.end() || it->isEmpty())
            return nullptr;
        T* view = it->takeLast();
        view->prepareForReuse();
        return view;
    }

    // Queues view under key; a view queued already stays there once. False when the
    // queue of key is full: the caller lets the view go.
    bool offer(const QString& key, T* view)
    {
        QList<T*>& queue = m_queues[key];
        if (queue.contains(view))
            return true;
        if (m_limit != kUnbounded && queue.size() >= m_limit)
            return false;
        queue.append(view);
        return true;
    }

    // Takes view out of every queue: it is shown again.
    void forget(T* view)
    {
        for (QList<T*>& queue : m_queues)
            queue.removeAll(view);
    }

    // Hands release the views queued beyond keep under each key, the oldest first.
    template <class Release>
    void trim(int keep, Release release)
    {
        for (QList<T*>& queue : m_queues)
            while (queue.size() > keep)
                release(queue.takeFirst());
    }

    [[nodiscard]] int count(const QString& key) const { return int(m_queues.value(key).size()); }

private:
    QHash<QString, QList<T*>> m_queues;
    int m_limit;
};

}  // namespace platform
