#pragma once
// The desktop's font configuration: fontconfig's default configuration with its list of
// fonts, the very one every program of the desktop and Qt's font database use, which the
// first text a program lays out loads. Loading it ahead lets a start do other work
// meanwhile; it is loaded once per process. Any thread.

namespace platform::FontConfiguration {

// Loads it unless it is loaded already; false when fontconfig could not.
bool load();

}  // namespace platform::FontConfiguration
