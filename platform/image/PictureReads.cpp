/*
 * Queues planned picture reads and starts them on a thread pool while a reader's place and enough
 * of the bytes allowed are free. Handing in a read and ending one both run the same pass over the
 * queue, under one mutex that also guards the counts. A result leaves the pool thread through the
 * main thread's queue, where the group's stop is looked at once more. Pool tasks share ownership
 * of the state and of the group's flag, so neither depends on the object that handed the work in.
 */
#include "platform/image/PictureReads.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Services.h"
#include "platform/image/PictureBounds.h"

#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

// Held by the group and by each of its jobs, so a read still running can look at the flag after
// the group itself is gone.
struct PictureReads::Group::State {
    std::atomic<bool> stopped{false};
};

PictureReads::Group::Group() : m_state(std::make_shared<State>()) {}

PictureReads::Group::~Group()
{
    stop();
}

void PictureReads::Group::stop()
{
    m_state->stopped = true;
}

bool PictureReads::Group::isStopped() const
{
    return m_state->stopped;
}

struct PictureReads::State {
    using GroupState = Group::State;
    struct Job {
        std::shared_ptr<GroupState> group;
        PictureReader::Plan plan;
        std::function<void(const PictureReader::Picture&)> done;
        bool first = false;
    };

    mutable std::mutex mutex;
    // The service's pool, until the service ends.
    QThreadPool* pool = nullptr;
    bool ended = false;
    std::deque<Job> waiting;
    // The groups of the reads and walks running, one entry each: stopped at the end.
    std::vector<std::shared_ptr<GroupState>> running;
    int reads = 0;
    qint64 held = 0;
    int stopped = 0;

    // Removes one entry, as a group has one for each job it has running. The entry must be there:
    // erasing the end iterator is undefined.
    void forget(const std::shared_ptr<GroupState>& group)
    {
        running.erase(std::find(running.begin(), running.end(), group));
    }

    // Starts what may start, in the order handed; mutex held.
    void startWaiting(const std::shared_ptr<State>& self)
    {
        // Jobs of a stopped group leave here without their done being called.
        std::erase_if(waiting, [](const Job& job) { return job.group->stopped.load(); });
        for (auto it = waiting.begin(); !ended && it != waiting.end();) {
            // A read planned past the bound (a test's) runs alone.
            const bool fits = held + it->plan.held <= PictureBounds::kMostHeld || reads == 0;
            // A job that cannot start is stepped over, not waited for, so a smaller one behind it
            // may start first. With three reads running, an ordinary job stays, while a first one
            // that fits becomes the fourth.
            if (!fits || (!it->first && reads >= kReaders)) {
                ++it;
                continue;
            }
            Job job = std::move(*it);
            it = waiting.erase(it);
            ++reads;
            held += job.plan.held;
            running.push_back(job.group);
            pool->start([self, job = std::move(job)] { self->readOne(self, job); });
        }
    }

    void readOne(const std::shared_ptr<State>& self, const Job& job)
    {
        // Decoded without the mutex, so other reads can start and end meanwhile.
        const PictureReader::Picture picture = PictureReader::read(job.plan, &job.group->stopped);
        {
            std::lock_guard lock(mutex);
            --reads;
            held -= job.plan.held;
            stopped += picture.outcome == PictureReader::Outcome::Stopped;
            forget(job.group);
            // Must follow the lowered counts: the bytes given back may let several waiting jobs
            // start.
            startWaiting(self);
        }
        Dispatch::mainAsync(nullptr, [group = job.group, done = job.done, picture] {
            if (!group->stopped)
                done(picture);
        });
    }
};

PictureReads::PictureReads() : m_state(std::make_shared<State>()), m_pool(std::make_unique<QThreadPool>())
{
    // The readers, a walk of the folders and a picture picked.
    m_pool->setMaxThreadCount(kReaders + 2);
    m_state->pool = m_pool.get();
}

PictureReads::~PictureReads()
{
    {
        // Held while the flags are set, so no job can start unseen, and let go before the wait
        // below, since each task needs it to finish.
        std::lock_guard lock(m_state->mutex);
        m_state->ended = true;
        m_state->waiting.clear();
        for (const std::shared_ptr<State::GroupState>& group : m_state->running)
            group->stopped = true;
    }
    // Every read and walk looks at its stop: they end within a few rows.
    m_pool->waitForDone();
}

PictureReads& PictureReads::shared()
{
    return Services::get<PictureReads>();
}

void PictureReads::read(const Group& group, const PictureReader::Plan& plan,
                        std::function<void(const PictureReader::Picture&)> done, bool first)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->ended || group.isStopped())
        return;
    State::Job job{group.m_state, plan, std::move(done), first};
    if (first)
        m_state->waiting.push_front(std::move(job));
    else
        m_state->waiting.push_back(std::move(job));
    m_state->startWaiting(m_state);
}

void PictureReads::run(const Group& group, std::function<void(const std::atomic<bool>& stop)> work)
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->ended || group.isStopped())
        return;
    // Entered for the destructor to stop it, but counted in neither reads nor held.
    m_state->running.push_back(group.m_state);
    m_pool->start([state = m_state, owner = group.m_state, work = std::move(work)] {
        // The group may have stopped while the task waited for a thread; the work is then skipped,
        // its entry still removed.
        if (!owner->stopped)
            work(owner->stopped);
        std::lock_guard lock(state->mutex);
        state->forget(owner);
    });
}

int PictureReads::readsRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->reads;
}

// Jobs dropped while waiting are not counted.
int PictureReads::readsStopped() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stopped;
}

qint64 PictureReads::heldNow() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->held;
}

}  // namespace platform
