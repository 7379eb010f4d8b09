#pragma once
// What the store area keeps that other areas read and change: the films an account
// bought, and when each was first played.
// Called from handlers only (they run one at a time).

#include <QString>

namespace standin::store {

// Whether passport holds the film of album aid it bought (for coins, or in the review
// stage): its viewing time, which starts at the first play, is not over.
bool holdsFilm(const QString& passport, const QString& aid);
// The film of aid was played by passport: the viewing time of a film it holds starts
// now, unless it started before.
void filmPlayed(const QString& passport, const QString& aid);
// Forgets what passport bought and ordered (an account made anew under it).
void forgetBuyer(const QString& passport);

}  // namespace standin::store
