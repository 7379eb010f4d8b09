#pragma once
// One run of the web host program, as the engine of WebViewEngine.cpp drives it: its
// phases from start to end, its liveness (a ping each second, answered by its event
// loop), and what it sends handed on to its pages. Made by the engine for a new page,
// it deletes itself once it has ended and is no longer the engine's. Main thread only.

#include "platform/ui/web/WebHostProtocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QProcess;
class QUrl;
class QWindow;

namespace platform {

// A host's life, in the order it goes through it. Every change is made by
// HostProcess::enter(), the one place that acts on one.
enum class HostPhase {
    // Launched, not yet ready: a new page goes to it (and waits) while it has not been
    // silent longer than HostTimes::start, after which it is ended.
    Starting,
    // Ready, no ping unanswered longer than HostTimes::prompt: its pages' windows are
    // trusted, and a new page goes to it on trial (an answer within prompt, or the page
    // goes to a new host).
    Answering,
    // Ready, a ping unanswered longer than prompt (stopped, hung, or just busy): its pages
    // show their own view over their windows, no new page goes to it, and it is ended
    // once the ping has waited HostTimes::answer. An answer makes it Answering again.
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

// The times of a host's life, all on the main thread's clock.
struct HostTimes {
    // The host stays this long after the last page (on the platform's clock), so that a
    // page opened again soon after finds it running, and it is gone within a minute.
    std::chrono::milliseconds keep{50000};
    // Its start, until it says it is ready (before the engine starts, at the first
    // page): a host silent this long is not one.
    std::chrono::milliseconds start{10000};
    // A ping goes this often all its life; its event loop answers within milliseconds
    // (the engine's own start holds it a few hundred at a load of 15).
    std::chrono::milliseconds ping{1000};
    // A ping left unanswered this long means a host stopped or hung: it is ended, its
    // pages fail.
    std::chrono::milliseconds answer{5000};
    // A host that has left a ping unanswered this long is Silent; one given a page while
    // it runs answers within this, or the page goes to a new host.
    std::chrono::milliseconds prompt{1000};
    // A host that was asked to end and has not is killed after this.
    std::chrono::milliseconds end{5000};
    // A host left by the client as it ends: its input closed, it ends by itself and takes
    // its private home along; one that has not within this is killed.
    std::chrono::milliseconds quit{3000};
    // The client waits this long at most for a page's snapshot.
    std::chrono::milliseconds snapshot{5000};
};
inline constexpr HostTimes kHostTimes{};

// A page as its host sees it: what the host hands on to it.
class HostedPage {
public:
    virtual void handle(const webhost::State& state) = 0;
    virtual void handle(const webhost::Drawn& drawn) = 0;
    virtual void handle(const webhost::Loading& loading) = 0;
    virtual void handle(const webhost::ScriptResult& result) = 0;
    virtual bool acceptNavigation(const QUrl& url, webhost::Navigation type, bool isMainFrame) = 0;
    // Whether a script's result of that number is awaited.
    [[nodiscard]] virtual bool awaitsScript(qint64 id) const = 0;
    // Whether its host is Answering may have changed.
    virtual void drawnChanged() = 0;
    // The running host it was given to answered in time.
    virtual void admitted() = 0;
    // The running host it was given to did not answer in time: the page goes to a new one.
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
    [[nodiscard]] bool isDead() const { return m_phase == HostPhase::Exited || m_phase == HostPhase::Ended; }
    [[nodiscard]] bool isRetired() const { return m_end == End::Retired; }
    [[nodiscard]] qint64 processId() const;
    [[nodiscard]] bool drawsThroughOpenGL() const { return m_openGL; }
    // Whether a new page may go to it: Starting within its time, or Answering.
    [[nodiscard]] bool answering() const;
    // Whether what its pages' windows hold may no longer be drawn again.
    [[nodiscard]] bool silent() const;
    // A page just given to this running host: it must answer a ping sent now within
    // HostTimes::prompt, or the page is moved (HostedPage::moveToNewHost).
    void probe(int page);

    void send(const webhost::Command& command);
    // The page's number in this host.
    int attach(HostedPage* page);
    void detach(int page);
    [[nodiscard]] bool hasPages() const { return !m_pages.empty(); }
    // A closed page's window goes once the host has let go of it.
    void keepUntilClosed(int page, QWindow* window);
    // No page left: the host ends as its input closes, and is made to if it does not.
    void retire();

    // Waits for snapshot `id` of page, answering the host's navigation asks meanwhile (it
    // waits for them); other news keeps its order for the event loop. Nothing once it is
    // Killed or later.
    std::optional<webhost::Snapshot> waitForSnapshot(int page, qint64 id);

private:
    // Why a host ends, for what its pages and the log are told.
    enum class End { Unasked, NotStarted, Refused, Unanswered, Retired };

    void enter(HostPhase next);
    void tellPagesDrawn();
    void tellDeath();
    [[nodiscard]] bool watched() const;
    void read();
    void refuse(const QString& why);
    [[nodiscard]] bool awaited(const webhost::Event& event) const;
    [[nodiscard]] static qsizetype heldBytes(const webhost::Event& event);
    void dispatch();
    void handle(const webhost::Event& event);
    void answer(const webhost::Ask& ask);
    qint64 ping();
    void heard(qint64 id);
    void judgeSilence();
    [[nodiscard]] qint64 silence() const;
    bool drain();
    void checkLiveness();
    void judgeTrials();
    void die();

    HostPhase m_phase = HostPhase::Starting;
    End m_end = End::Unasked;
    bool (*m_isCurrent)(const HostProcess*) = nullptr;
    QProcess* m_process = nullptr;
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
    std::map<int, qint64> m_trials;                           // page, the ping it waits for
    bool m_openGL = false;
};

}  // namespace platform
