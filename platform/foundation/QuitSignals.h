#pragma once
// The signals that ask a process to end in order (SIGTERM: the desktop logging out or
// shutting down; SIGINT: Ctrl-C; SIGHUP: its terminal gone) become a quit of the
// application's event loop: the same end as closing the last window, where the
// application says it will terminate and everything saves what it holds. The handler
// only writes to a pipe, which the main thread reads. Signals that come while the quit
// runs change nothing: only SIGKILL cuts it short. Main thread.

namespace platform {

class QuitSignals final {
public:
    QuitSignals() = delete;

    // Installs the handlers for the rest of the process; the application object must
    // exist. False (said in the log) when they could not be installed. Installing again
    // does nothing.
    static bool install();
};

}  // namespace platform
