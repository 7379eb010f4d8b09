#pragma once
// Every thread of the global pool held until released (from another thread after
// releaseAfterMs, or by the caller), so that work handed to the pool waits for it. Work
// handed to the pool before it runs first. Owned by a test, on its thread.

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

class HeldPool {
public:
    explicit HeldPool(int releaseAfterMs)
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        for (int i = 0; i < pool->maxThreadCount(); ++i) {
            pool->start([this] {
                while (!m_released)
                    QThread::msleep(1);
                ++m_ended;
            });
        }
        m_releaser = std::thread([this, releaseAfterMs] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(releaseAfterMs), [this] { return bool(m_released); });
            m_released = true;
        });
    }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;
    ~HeldPool()
    {
        release();
        m_releaser.join();
        QThreadPool::globalInstance()->waitForDone();
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_wake.notify_all();
    }
    // How many held threads have been released and ended.
    [[nodiscard]] int ended() const { return m_ended; }

private:
    std::atomic<bool> m_released = false;
    std::atomic<int> m_ended = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_releaser;
};

}  // namespace testsupport
