/*
 * Keeps operations in a waiting and a running list and starts them in order of arrival while the
 * limit allows. The end of an operation comes in through operationFinished(), which frees its
 * slot, starts the next and emits idle() once both lists are empty.
 */
#include "platform/net/OperationQueue.h"

#include "platform/net/RequestOperation.h"

namespace platform {

OperationQueue::OperationQueue(QObject* parent) : QObject(parent) {}

OperationQueue::~OperationQueue()
{
    const QList<RequestOperation*> all = operations();
    m_running.clear();
    m_waiting.clear();
    for (RequestOperation* operation : all) {
        operation->m_queue = nullptr;
        operation->cancel();
        delete operation;
    }
}

void OperationQueue::addOperation(RequestOperation* operation)
{
    if (!operation || m_running.contains(operation) || m_waiting.contains(operation))
        return;
    operation->setParent(this);
    operation->m_queue = this;
    m_waiting.append(operation);
    startWaiting();
}

void OperationQueue::startWaiting()
{
    while (!m_waiting.isEmpty() && (m_maxConcurrent < 0 || m_running.size() < m_maxConcurrent)) {
        RequestOperation* operation = m_waiting.takeFirst();
        // Listed before start(), so that operationFinished() finds an operation that ends inside
        // start().
        m_running.append(operation);
        operation->start();
    }
}

void OperationQueue::operationFinished(RequestOperation* operation)
{
    const bool wasHere = m_running.removeOne(operation) || m_waiting.removeOne(operation);
    if (!wasHere)
        return;
    // Deleted later because the operation is itself the caller and still on the stack.
    operation->deleteLater();
    startWaiting();
    if (m_running.isEmpty() && m_waiting.isEmpty())
        emit idle();
}

void OperationQueue::cancelAllOperations()
{
    const QList<RequestOperation*> waiting = m_waiting;
    // Emptied first, so the slots freed by cancelling the running operations start none of these.
    m_waiting.clear();
    for (RequestOperation* operation : waiting) {
        operation->m_queue = nullptr;
        operation->cancel();
        operation->deleteLater();
    }
    // A copy, since a cancel can take its entry out of m_running during the loop.
    const QList<RequestOperation*> running = m_running;
    for (RequestOperation* operation : running)
        operation->cancel();  // emits finished, which removes it and may report idle
    if (running.isEmpty() && !waiting.isEmpty())
        emit idle();
}

QList<RequestOperation*> OperationQueue::operations() const
{
    return m_running + m_waiting;
}

void OperationQueue::setMaxConcurrentOperationCount(int count)
{
    // Negative counts become -1 and 0 becomes 1, so a limit cannot stop the queue altogether.
    // Lowering it leaves running operations alone.
    m_maxConcurrent = count < 0 ? -1 : qMax(1, count);
    startWaiting();
}

}  // namespace platform

#include "moc_OperationQueue.cpp"
