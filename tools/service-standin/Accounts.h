#pragma once
// What other areas of the stand-in may ask of the account area's state (kept in
// api/AccountApi.cpp). Call only from handlers that are not concurrent, which run
// one at a time.

#include <QJsonArray>
#include <QString>

#include <optional>

namespace standin {

// The rights of the account that token belongs to, when the pair is signed in.
std::optional<QJsonArray> signedInPrivileges(const QString& passport, const QString& token);
// The review-stage store's rights of a store passport (empty when it has none).
QJsonArray sandboxPrivileges(const QString& passport);

}  // namespace standin
