#pragma once
// The session user's rights as the store and the pages need them: from the
// review-stage store's in-memory list while the review stage is reported, else from
// the signed-in user's record (none while no one is signed in, also when a record was
// restored without its session's secrets). Main thread.

#include "service/KPUser.h"

#include <QString>

namespace KPRights {

[[nodiscard]] bool isVIP(const KPUser& user = KPUser::shareInstance());
// The membership of the signed-in user's record, whatever the review stage says.
[[nodiscard]] bool isVIPInReviewStageUsingRealPassport(const KPUser& user = KPUser::shareInstance());
[[nodiscard]] qint64 coinCount(const KPUser& user = KPUser::shareInstance());
// "未开通", "已过期" or the membership's end date (device time zone) with "到期".
[[nodiscard]] QString expirationTime(const KPUser& user = KPUser::shareInstance());

// The review-stage store passport of this device's keychain ("" when none).
[[nodiscard]] QString storePassportFromKeychain();

// KPUser::checkIfInReviewStage, and once in review, the review-stage rights refreshed
// from the store passport this device holds (the record's, else the keychain's).
void checkIfInReviewStage(KPUser& user = KPUser::shareInstance());

}  // namespace KPRights
