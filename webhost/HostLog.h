#pragma once
// The host's lines on the client's terminal (its standard error): each one line whose
// control and format characters are written as escapes, so that no text a page chose can
// set the terminal's title, clear it, colour it or turn the line around. A page's console
// shows only with KP_WEBHOST_LOG=1, and no page can fill the terminal. writePageLine on
// the main thread; the rest on any thread.

#include <QByteArray>
#include <QStringView>

namespace webhost {

// Whether the engine's and the pages' own lines are shown (KP_WEBHOST_LOG=1).
[[nodiscard]] bool verboseLog();

// text with every control character (and the backslash) as an escape: \n, \t, \r, \\,
// \xHH below U+0080, \uHHHH (\UHHHHHHHH beyond U+FFFF) for the C1 controls, the format
// characters (the bidirectional controls among them) and the line and paragraph
// separators.
[[nodiscard]] QByteArray printable(QStringView text);

// Writes a line of the host's own, "web host: " and text, escaped.
void writeLine(QStringView text);

// Writes a page's console message as "web host: js: …" when verboseLog(), cut to
// kMaxPageLineChars; past a burst of kPageLineBurst lines at most kPageLinesPerSecond,
// the first line left out saying so and the next line shown counting them.
void writePageLine(QStringView message);

inline constexpr qsizetype kMaxPageLineChars = 1000;
inline constexpr int kPageLineBurst = 20;
inline constexpr int kPageLinesPerSecond = 5;

}  // namespace webhost
