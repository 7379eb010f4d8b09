#pragma once
// The start measured, as --measure-start asks and the start benchmarks read: once the
// first frame with the home page's rows is drawn, one JSON line on standard output with
// the window's views, the resident memory and its peak in kilobytes (and, with
// KP_START_TRACE=1, the start's marks and the main thread's time), and the process ends
// at once. A home page that does not come within a minute ends it with an error. Main
// thread, after the launch and before the event loop runs; once per process.

class AppDelegate;

namespace StartMeasure {

enum class Frame {
    // The frame a person sees: the launch picture over the home page.
    AsSeen,
    // Offscreen, every view of the home page itself drawn: the launch picture left out.
    // In a window, as AsSeen.
    HomeItself,
};

void reportWhenDrawn(AppDelegate& delegate, Frame frame);

}  // namespace StartMeasure
