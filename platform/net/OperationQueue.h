#pragma once
// The queue of one client's request operations. It owns them, starts them as
// they come (up to an optional limit of concurrent ones), deletes each after it
// finished, and cancels all of them at once: cancelled operations run no block.
// Destroying the queue cancels what it holds. Main thread.

#include <QList>
#include <QObject>

namespace platform {

class RequestOperation;

class OperationQueue final : public QObject {
    Q_OBJECT
public:
    explicit OperationQueue(QObject* parent = nullptr);
    ~OperationQueue() override;

    // Takes the operation over and starts it when a slot is free.
    void addOperation(RequestOperation* operation);
    void cancelAllOperations();

    [[nodiscard]] QList<RequestOperation*> operations() const;
    [[nodiscard]] int operationCount() const { return int(m_running.size() + m_waiting.size()); }

    // -1 means no limit (the default).
    void setMaxConcurrentOperationCount(int count);
    [[nodiscard]] int maxConcurrentOperationCount() const { return m_maxConcurrent; }

signals:
    // The last operation left the queue.
    void idle();

private:
    friend class RequestOperation;
    void startWaiting();
    // Called by the operation itself.
    void operationFinished(RequestOperation* operation);

    QList<RequestOperation*> m_running;
    QList<RequestOperation*> m_waiting;
    int m_maxConcurrent = -1;
};

}  // namespace platform
