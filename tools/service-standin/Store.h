#pragma once
// What the store area keeps that other areas read: the films an account bought.
// Called from handlers only (they run one at a time).

#include <QString>

namespace standin::store {

// Whether passport bought the film of album aid (for coins, or in the review stage).
bool boughtFilm(const QString& passport, const QString& aid);
// Forgets what passport bought and ordered (an account made anew under it).
void forgetBuyer(const QString& passport);

}  // namespace standin::store
