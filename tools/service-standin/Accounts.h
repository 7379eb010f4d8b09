#pragma once
// What the account area keeps that the other areas read and change: who is signed
// in, an account's rights, watch records and follows, the review-stage rights of a
// store passport, the review-stage switch, passwords set anew on the password page,
// and the faults a test injected for the next request of a path.
// Called from handlers only (they run one at a time).

#include "Router.h"

#include <QJsonArray>
#include <QString>
#include <QStringList>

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
// The account's watch records, newest first, and the albums it follows.
QJsonArray watchRecords(const QString& passport);
QStringList followedAlbums(const QString& passport);
// The account service's password page: a code sent to the account of mobile (printed
// as every SMS code), then its new password set with that code, which ends every
// session of the account. Each answers the text to show when it refused, else "".
QString sendPasswordCode(const QString& mobile);
QString resetPassword(const QString& mobile, const QString& code, const QString& password);

}  // namespace standin::accounts

