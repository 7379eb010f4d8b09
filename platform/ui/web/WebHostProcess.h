#pragma once
// One run of the web host program, as the engine of WebViewEngine.cpp drives it: its
// phases from start to end, its liveness (a ping each second, answered by its event
// loop), and what it sends handed on to its pages. Made by the engine for a new page,
// it deletes itself once it has ended and is no longer the engine's. Main thread only.

#include "platform/ui/web/HostJudge.h"
#include "platform/ui/web/WebHostProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QUrl;
class QWindow;

class QProcess;

namespace platform {

// A host's life, in the order it goes through it. Every change is made by
// HostProcess::enter(), the one place that acts on one; what a phase means to the rest of
// the client is its row of kHostPhases. Ended stays last.
enum class HostPhase {
    // Launched, not yet ready: a new page goes to it (and waits). Silent longer than
    // HostTimes::start, it is ended once it makes no progress (see HostTimes::stall).
    Starting,
    // Ready, no ping unanswered longer than HostTimes::prompt: its pages' windows are
    // trusted, and a new page goes to it on trial (its first load taken within prompt and
    // never held back after, or the page goes to a new host: HostTimes::trial).
    Answering,
    // Ready, a ping unanswered longer than prompt (stopped, hung, or just busy): its pages
    // show their own view over their windows and no new page goes to it. Once the ping
    // has waited HostTimes::answer it is ended when it makes no progress. An answer makes
    // it Answering again.
    Silent,
    // Killed by the client, for its silence or for what it sent (read no more), and not
    // yet gone: no new page goes to it.
    Killed,
    // Without pages and asked to end (its input closed): it ends by itself, or is killed
    // after HostTimes::end.
    Retiring,
    // Gone; its pages are told from the event loop.
    Exited,
    // Gone and its pages told: the ones that showed or loaded something failed
    // (URLError::kResourceUnavailable), and their next load starts a new host.
    Ended,
};

// What a phase means, one row per phase in the enum's order.
struct HostPhaseRow {
    HostPhase phase;
    // A new page may go to it: it waits for a host Starting, and is on trial with one
    // Answering.
    bool answering;
    // What its pages' windows hold may not be drawn again: they show their own picture.
    bool silent;
    // Its liveness is checked: it runs, and the client has not given up on it.
    bool watched;
    // Gone.
    bool dead;
};
inline constexpr HostPhaseRow kHostPhases[] = {
    {.phase = HostPhase::Starting, .answering = true, .silent = false, .watched = true, .dead = false},
    {.phase = HostPhase::Answering, .answering = true, .silent = false, .watched = true, .dead = false},
    {.phase = HostPhase::Silent, .answering = false, .silent = true, .watched = true, .dead = false},
    {.phase = HostPhase::Killed, .answering = false, .silent = true, .watched = false, .dead = false},
    {.phase = HostPhase::Retiring, .answering = false, .silent = true, .watched = false, .dead = false},
    {.phase = HostPhase::Exited, .answering = false, .silent = true, .watched = false, .dead = true},
    {.phase = HostPhase::Ended, .answering = false, .silent = true, .watched = false, .dead = true},
};
// A phase added before Ended needs its row here; one added after it is caught by
// enter()'s switch.
constexpr bool everyPhaseHasItsRow()
{
    constexpr std::size_t kPhases = std::size_t(HostPhase::Ended) + 1;
    if (std::size(kHostPhases) != kPhases)
        return false;
    for (std::size_t i = 0; i < kPhases; ++i) {
        if (kHostPhases[i].phase != HostPhase(i))
            return false;
    }
    return true;
}
static_assert(everyPhaseHasItsRow(), "every HostPhase has its row in kHostPhases, in order");
[[nodiscard]] constexpr const HostPhaseRow& rowOf(HostPhase phase)
{
    return kHostPhases[std::size_t(phase)];
}

// The times of a host's life, all on the main thread's clock.
struct HostTimes {
    // The host stays this long after the last page (on the platform's clock), so that a
    // page opened again soon after finds it running, and it is gone within a minute.
    std::chrono::milliseconds keep{50000};
    // Its start, until it says it is ready (before the engine starts, at the first
    // page): a host silent this long is looked at, and ended if it makes no progress.
    std::chrono::milliseconds start{10000};
    // A ping goes this often all its life; its event loop answers within milliseconds
    // (the engine's own start holds it a few hundred at a load of 15).
    std::chrono::milliseconds ping{1000};
    // A ping left unanswered this long means a host stopped, hung or very busy: it is
    // looked at, and ended if it makes no progress.
    std::chrono::milliseconds answer{5000};
    // A host looked at makes no progress when it is stopped (a signal, a debugger), or
    // when its processes (it and those it started) have used no CPU and waited on no disk
    // this long: it is ended, its pages fail. One that works is kept however slowly.
    std::chrono::milliseconds stall{2000};
    // However it works, a host that has not said it is ready this long, or left a ping
    // unanswered this long, is ended: one that spins without answering.
    std::chrono::milliseconds startLimit{60000};
    std::chrono::milliseconds answerLimit{30000};
    // A host that has left a ping unanswered this long is Silent. A running host given a
    // page's first load takes it within this (it asks about the navigation or tells of the
    // load), and is looked at this often until the load has ended, at most trial: held
    // back from the page (ShareJudge), it loses the page to a new host. A host kept
    // for the next page is there to spare the person a new host's start, never to make
    // them wait longer than one; one that waits for the network, or works on a busy
    // machine, keeps the page.
    std::chrono::milliseconds prompt{1000};
    std::chrono::milliseconds trial{5000};
    // A host that was asked to end and has not is killed after this.
    std::chrono::milliseconds end{5000};
    // The client waits this long at most for a page's snapshot.
    std::chrono::milliseconds snapshot{5000};
};
inline constexpr HostTimes kHostTimes{};

// What a host's liveness is judged by: the bounds of its start until it is ready, then
// those of an answer.
[[nodiscard]] constexpr HostJudge::Bounds livenessBounds(bool starting)
{
    return starting ? HostJudge::Bounds{kHostTimes.start, kHostTimes.startLimit, kHostTimes.stall}
                    : HostJudge::Bounds{kHostTimes.answer, kHostTimes.answerLimit, kHostTimes.stall};
}

// A page as its host sees it: what the host hands on to it.
class HostedPage {
public:
    virtual void handle(const webhost::State& state) = 0;
    virtual void handle(const webhost::Drawn& drawn) = 0;
    virtual void handle(const webhost::Loading& loading) = 0;
    virtual void handle(const webhost::ScriptResult& result) = 0;
    virtual void handle(const webhost::Painted& painted) = 0;
    virtual void handle(const webhost::Dialog& dialog) = 0;
    virtual void handle(const webhost::DialogEnded& ended) = 0;
    virtual bool acceptNavigation(const QUrl& url, webhost::Navigation type, bool isMainFrame) = 0;
    // Whether a script's result of that number is awaited.
    [[nodiscard]] virtual bool awaitsScript(qint64 id) const = 0;
    // Whether its dialog waits for the person's answer, and its host with it.
    [[nodiscard]] virtual bool asksAPerson() const = 0;
    // Whether its host is Answering may have changed.
    virtual void drawnChanged() = 0;
    // The running host it was given to has taken its first load in time.
    virtual void admitted() = 0;
    // The running host it was given to has not taken its first load in time: the page
    // goes to a new one.
    virtual void moveToNewHost() = 0;
    // Its host has ended (stoppedAnswering: ended for its silence).
    virtual void hostDied(bool stoppedAnswering) = 0;

protected:
    ~HostedPage() = default;
};

class HostProcess final : public QObject {
public:
    // An empty program ends at once. isCurrent tells whether a host is still the engine's
    // (an ended one that is stays until the engine lets it go).
    HostProcess(const QString& program, bool (*isCurrent)(const HostProcess*));
    ~HostProcess() override;

    [[nodiscard]] HostPhase phase() const { return m_phase; }
    [[nodiscard]] bool isDead() const { return rowOf(m_phase).dead; }
    [[nodiscard]] bool isRetired() const { return m_end == End::Retired; }
    [[nodiscard]] qint64 processId() const;
    [[nodiscard]] bool drawsThroughOpenGL() const { return m_openGL; }
    // Whether a new page may go to it (its phase, judged now).
    [[nodiscard]] bool answering();
    // Whether what its pages' windows hold may no longer be drawn again.
    [[nodiscard]] bool silent() const { return rowOf(m_phase).silent; }
    // The first load of a page just given to this running host was sent now: the host
    // must take it (news of the page's navigation or load) within HostTimes::prompt and
    // not be held back from it until it has loaded, or the page is moved
    // (HostedPage::moveToNewHost).
    void probe(int page);

    void send(const webhost::Command& command);
    // The page's number in this host.
    int attach(HostedPage* page);
    void detach(int page);
    [[nodiscard]] bool hasPages() const { return !m_pages.empty(); }
    // Whether it waits for the person's answer to a page's dialog: it takes no command
    // until then.
    [[nodiscard]] bool waitsForAPerson() const;
    // A closed page's window goes once the host has let go of it.
    void keepUntilClosed(int page, QWindow* window);
    // No page left: the host ends as its input closes, and is made to if it does not.
    void retire();

    // Waits for snapshot `id` of page, answering the host's navigation asks meanwhile (it
    // waits for them); other news keeps its order for the event loop. Nothing once it is
    // Killed or later.
    std::optional<webhost::Snapshot> waitForSnapshot(int page, qint64 id);

private:
    // Why a host ends, for what its pages and the log are told, by rank: a reason given
    // later replaces one of a lower rank (a host refused is read no more, one let go of
    // without pages tells none).
    enum class End { Unasked, NotStarted, Unanswered, Refused, Retired };

    // The one place that changes the phase and the reason for the end.
    void enter(HostPhase next, End why = End::Unasked);
    void tellPagesDrawn();
    void tellDeath();
    [[nodiscard]] bool watched() const { return rowOf(m_phase).watched; }
    void read();
    void refuse(const QString& why);
    [[nodiscard]] bool awaited(const webhost::Event& event) const;
    [[nodiscard]] static qsizetype heldBytes(const webhost::Event& event);
    void dispatch();
    void handle(const webhost::Event& event);
    void answer(const webhost::Ask& ask);
    qint64 ping();
    void heard(qint64 id);
    void admitIfTaken(const webhost::Event& event);
    void judgeSilence();
    [[nodiscard]] qint64 silence() const;
    bool drain();
    void checkLiveness();
    void judgeTrials();
    void die(End why);

    HostPhase m_phase = HostPhase::Starting;
    End m_end = End::Unasked;
    bool (*m_isCurrent)(const HostProcess*) = nullptr;
    QProcess* m_process = nullptr;
    qint64 m_pid = 0;          // once started, also after it has gone
    bool m_saidReady = false;  // it reads its input, whose end ends it
    webhost::EventReader m_reader;
    struct Held {
        webhost::Event event;
        qsizetype bytes = 0;
    };
    std::deque<Held> m_inbox;
    qsizetype m_held = 0;                                // bytes in m_inbox
    std::vector<std::pair<int, qint64>> m_awaitedShots;  // page and snapshot waited for
    bool m_waiting = false;                              // in a wait that reads the host
    int m_unreadAnswers = 0;
    std::map<int, HostedPage*> m_pages;
    int m_lastPage = 0;
    std::map<int, QWindow*> m_closing;
    QElapsedTimer m_clock;
    QTimer m_liveness;
    qint64 m_lastPing = 0;
    std::deque<std::pair<qint64, qint64>> m_unansweredPings;  // number, when sent (m_clock)
    struct Trial {
        qint64 sent = 0;       // when its first load was sent (m_clock)
        qint64 lookedAt = 0;   // when it was last looked at
        bool started = false;  // the host has taken the load
        ShareJudge share;
    };
    std::map<int, Trial> m_trials;  // by page
    HostJudge m_judge;
    bool m_openGL = false;
};

}  // namespace platform
