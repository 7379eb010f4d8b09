#pragma once
// Wall-time marks of a start's steps, for finding where the start's time goes. With
// KP_START_TRACE set to "1" in the environment, mark() notes the monotonic clock (the
// one every process of the machine shares, so a launcher can set the marks against the
// moment it started the process) and the thread; otherwise it only reads a flag. The
// process entry prints the marks with its measurement. Tooling for a person measuring:
// nothing reads the marks back. Any thread; state of the process, not of a launch.

#include <QByteArray>

namespace platform::StartTrace {

[[nodiscard]] bool isOn();

// Notes step (a string literal: kept by its address) at this moment. The first few
// hundred marks are kept; later ones are dropped.
void mark(const char* step);

// The marks so far as a JSON array, in the order they were made:
// [{"step":"main","ns":<CLOCK_MONOTONIC nanoseconds>,"main":true}, ...]; "main" is
// false for a mark made on another thread than the process's first.
[[nodiscard]] QByteArray json();

// The calling thread's time so far as the scheduler counts it, as a JSON object:
// {"cpuNs":<on a CPU>,"queuedNs":<ready but waiting for one>}; the rest of its wall time it
// was blocked (waiting on a lock, another thread or the disk). Empty when unknown.
[[nodiscard]] QByteArray schedulerJson();

}  // namespace platform::StartTrace
