/*
 * Inline constants have one definition across all sources, so a shade changed here changes
 * wherever it is used.
 */
#pragma once
// The player's colours.

#include <QColor>

namespace kpplayer {

inline const QColor kGold(195, 160, 96);
inline const QColor kBufferColour(170, 160, 143);
inline const QColor kLiveTrackColour(152, 162, 168);
inline const QColor kRowGrey(203, 203, 203);
inline const QColor kSeparator(81, 81, 81);
inline const QColor kTappedRow(85, 88, 112);

}  // namespace kpplayer
