/*
 * Reduces errors from different sources to a small set of codes with localized messages. The
 * constructor either keeps the code of an error that is already mapped or translates the source
 * code through a table. errorWithError() attaches the marker the constructor looks for, so mapping
 * its result again changes nothing. errorWithCode() attaches none, so its code is still translated
 * when the error reaches the constructor.
 */
#include "service/KPError.h"

#include "platform/foundation/Bundle.h"

namespace {

// Marks an error that already carries a code of this model, so that mapping it
// again keeps its meaning.
constexpr char kMappedKey[] = "KPErrorMapped";

struct Mapping {
    int code;
    const char* key;
};

// Goes by the number alone, whatever the error's domain: -1001 gives 2, and -1002 and -1011 share
// 4.
Mapping mappingFor(int sourceCode)
{
    switch (sourceCode) {
    case -1001: return {2, "network_connect_timeout"};
    case -1002:
    case -1011: return {4, "request_url_not_exit"};
    case 5: return {1, "request_url_bad"};
    case 6: return {6, "sv_responds_no_data"};
    case 404:
    case 504: return {5, "operation_could_not_complete"};
    default: return {0, "network_connet_error"};  // -1009, 1, 2 and every other code
    }
}

// Must name the same text for a code as mappingFor(), or an error's message would change when it
// is mapped again. Code 3 has no text here.
const char* keyForCode(int code)
{
    switch (code) {
    case 0: return "network_connet_error";
    case 1: return "request_url_bad";
    case 2: return "network_connect_timeout";
    case 4: return "request_url_not_exit";
    case 5: return "operation_could_not_complete";
    case 6: return "sv_responds_no_data";
    default: return nullptr;
    }
}

QString localized(const char* key)
{
    return platform::Bundle::localizedString(QString::fromLatin1(key));
}

}  // namespace

KPError::KPError(const platform::Error& error)
{
    // The domain is not enough, because source codes and mapped codes overlap: an unmarked 5 is
    // translated to 1, a marked 5 stays 5.
    const bool mapped = error.domain() == QLatin1String(kDomain) && error.value(QLatin1String(kMappedKey)).toBool() &&
                        error.code() >= 0 && error.code() <= 6;
    if (mapped) {
        m_errorCode = error.code();
        const char* key = keyForCode(m_errorCode);
        // Within 0 to 6 only code 3 has no key; it keeps the error's own description or, without
        // one, a null text.
        m_errorMsg = key ? localized(key) : (error.hasOwnDescription() ? error.localizedDescription() : QString());
        return;
    }
    const Mapping mapping = mappingFor(error.code());
    m_errorCode = mapping.code;
    m_errorMsg = localized(mapping.key);
}

KPError::KPError(int code, const QString& msg) : m_errorCode(code), m_errorMsg(codeToMsg(code, msg)) {}

QString KPError::codeToMsg(int code, const QString& msg)
{
    if (!msg.isEmpty())
        return msg;
    if (code == 0)
        return localized("network_connet_error");
    return {};
}

platform::Error KPError::errorWithError(const platform::Error& error)
{
    const KPError mapped(error);
    return platform::Error(QString::fromLatin1(kDomain), mapped.errorCode(), mapped.errorMsg(),
                           {{QString::fromLatin1(kMappedKey), true}});
}

platform::Error KPError::errorWithCode(int code, const QString& msg)
{
    // Without the marker a service status can pass through here: 404 stays 404 in this error and
    // becomes 5 once a KPError is made from it.
    return platform::Error(QString::fromLatin1(kDomain), code, codeToMsg(code, msg));
}
