#pragma once
// The error model: every failure shown to the user becomes one of seven codes
// (0 to 6), six of them with a message of the localized strings table. Errors
// handed on to callers are platform errors in "VarnMovieErrorDomain" with the code
// and the message as localized description. A value; any thread.

#include "platform/net/Error.h"

#include <QString>

class KPError final {
public:
    static constexpr char kDomain[] = "VarnMovieErrorDomain";

    // Code and message from a platform error (a transport error, a service status
    // carried by errorWithCode(), or an error errorWithError() already made, which
    // keeps its code).
    explicit KPError(const platform::Error& error);
    // The code unchanged, the message from codeToMsg().
    KPError(int code, const QString& msg);

    [[nodiscard]] int errorCode() const { return m_errorCode; }
    // Null when there is none.
    [[nodiscard]] const QString& errorMsg() const { return m_errorMsg; }

    // msg when it is not empty; for code 0 the text of "network_connet_error";
    // otherwise a null text.
    [[nodiscard]] static QString codeToMsg(int code, const QString& msg);
    [[nodiscard]] static platform::Error errorWithError(const platform::Error& error);
    [[nodiscard]] static platform::Error errorWithCode(int code, const QString& msg);

private:
    int m_errorCode = 0;
    QString m_errorMsg;
};
