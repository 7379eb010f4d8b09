#pragma once
// The readers of a person's pictures (the album's tiles, the picture picked): a few
// threads of their own that read the plans handed to them (PictureReader), the
// earliest handed first, kReaders at a time, so that a slow picture holds up only its
// own read. A read starts only when what it holds fits, with what the running ones
// hold, within PictureBounds::kMostHeld: all reads together stay within what one may
// hold. Every read belongs to a group, its owner's: when the group stops (its owner
// goes, or stops it), its reads end within a few rows, those waiting are dropped, and
// none of its blocks is called after. A service of the container: at its end (the
// client's, or a test's relaunch) every read stops, and its threads end within a few
// rows. read() and run() may be called from any thread; their blocks run on the main
// thread.

#include "platform/image/PictureReader.h"

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class QThreadPool;

namespace platform {

class PictureReads final {
public:
    // How many pictures are read at once (a picture picked may be read beside them).
    static constexpr int kReaders = 3;

    // One owner's reads; they stop when it goes. Main thread.
    class Group final {
    public:
        Group();
        ~Group();
        Group(const Group&) = delete;
        Group& operator=(const Group&) = delete;

        void stop();
        [[nodiscard]] bool isStopped() const;

    private:
        friend class PictureReads;
        struct State;
        std::shared_ptr<State> m_state;
    };

    PictureReads();
    ~PictureReads();
    PictureReads(const PictureReads&) = delete;
    PictureReads& operator=(const PictureReads&) = delete;

    static PictureReads& shared();

    // Hands a planned read to the readers; done hears its picture on the main thread,
    // never before this returns, and never once the group has stopped. first puts it
    // ahead of every read waiting, and starts it even while every reader is busy (what
    // it holds still counts): the picture a person picked.
    void read(const Group& group, const PictureReader::Plan& plan,
              std::function<void(const PictureReader::Picture&)> done, bool first = false);
    // Runs work on a thread beside the readers (the album's walk of its folders), given
    // the group's stop to look at.
    void run(const Group& group, std::function<void(const std::atomic<bool>& stop)> work);

    // The reads running now, what their plans say they hold together (bytes), and how
    // many reads have ended stopped, before their picture was read.
    [[nodiscard]] int readsRunning() const;
    [[nodiscard]] qint64 heldNow() const;
    [[nodiscard]] int readsStopped() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QThreadPool> m_pool;
};

}  // namespace platform
