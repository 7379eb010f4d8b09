#pragma once
// What the account area keeps that the store area reads and changes: who is signed
// in, an account's rights and the review-stage rights of a store passport, the
// review-stage switch, and the faults a test injected for the next request of a path.
// Called from handlers only (they run one at a time).

#include "Router.h"

#include <QJsonArray>
#include <QString>

#include <optional>
#include <string>

namespace standin::accounts {

// Whether token is a live session of passport.
bool signedIn(const QString& passport, const QString& token);
bool exists(const QString& passport);
QJsonArray privileges(const QString& passport);
void setPrivileges(const QString& passport, const QJsonArray& privileges);
QJsonArray sandboxRights(const QString& passport);
void setSandboxRights(const QString& passport, const QJsonArray& rights);
bool reviewApproved();
// The rights a card set with POST /_control/account/cards grants ({"id", "amount",
// "name", "unit", "cateId"} each), when there is one.
std::optional<QJsonArray> cardRights(const QString& card);
// Answers the call with the fault injected for path (after the root), once; false
// when there is none.
bool faulted(Call& call, const std::string& path);

}  // namespace standin::accounts

